// The way to the app: the web channel object "ombrixCanvasBridge" that the
// app registers on the page. Messages posted before the channel is up wait
// and go out in order once it is.

export function createBridge() {
  const waiting = [];
  let target = null;

  const flush = () => {
    while (target && waiting.length > 0) target.post(waiting.shift());
  };

  const connect = () => {
    const transport = window.qt && window.qt.webChannelTransport;
    if (typeof window.QWebChannel !== "function" || !transport) return false;
    // eslint-disable-next-line no-new
    new window.QWebChannel(transport, (channel) => {
      target = channel.objects.ombrixCanvasBridge || null;
      flush();
    });
    return true;
  };

  if (!connect()) {
    // The transport is installed when the document is created; a page
    // opened outside the app simply keeps its messages.
    let tries = 0;
    const timer = setInterval(() => {
      tries += 1;
      if (connect() || tries > 100) clearInterval(timer);
    }, 20);
  }

  return {
    // Every message goes out as JSON text.
    post(message) {
      waiting.push(JSON.stringify(message));
      flush();
    },
    waitingCount() {
      return waiting.length;
    },
  };
}
