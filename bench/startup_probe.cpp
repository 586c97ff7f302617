// The timer of bench/startup.sh: starts a program and prints the
// milliseconds until its window is mapped (and, when a marker file is given,
// until that file has been written too), without polling: it listens to the
// X server's map notifications on the root window and to inotify on the
// marker's folder. The program runs in a process group of its own, which is
// ended (TERM, then KILL) before the probe returns.
//   startup_probe [--stamp] TITLE MARKER|- PROGRAM [ARGS...]
// With --stamp the marker holds the moment to measure to, in microseconds
// since the epoch (the settled-screen marker: written once the UI thread
// has been quiet for a while, naming the moment it went quiet); the probe
// then prints the milliseconds from the program's start to that moment
// (never before the window was mapped).
// Prints "timeout" after 60 s.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double nowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

std::string windowName(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8) {
  const xcb_atom_t props[2][2] = {{netName, utf8}, {XCB_ATOM_WM_NAME, XCB_ATOM_ANY}};
  for (const auto& [prop, type] : props) {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 256), nullptr);
    if (!r) continue;
    std::string name(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    if (!name.empty()) return name;
  }
  return {};
}

bool fileWritten(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 && st.st_size > 0;
}

double realtimeMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The stamp a --stamp marker holds, in milliseconds since the epoch; < 0
// when it does not read.
double stampMs(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  long long micros = -1;
  if (std::fscanf(f, "%lld", &micros) != 1) micros = -1;
  std::fclose(f);
  return micros < 0 ? -1 : static_cast<double>(micros) / 1000.0;
}

void endGroup(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      kill(-pid, SIGKILL);  // helpers the program left in its group
      return;
    }
    usleep(10000);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool stamped = argc > 1 && std::strcmp(argv[1], "--stamp") == 0;
  if (stamped) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s [--stamp] TITLE MARKER|- PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const char* marker = std::strcmp(argv[2], "-") == 0 ? nullptr : argv[2];
  if (stamped && !marker) {
    std::fprintf(stderr, "--stamp needs a marker file\n");
    return 2;
  }

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
  const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
  xcb_flush(c);

  int notify = -1;
  if (marker) {
    notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::string folder = marker;
    folder = folder.substr(0, folder.find_last_of('/'));
    inotify_add_watch(notify, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  }

  const double start = nowMs();
  const double startRealtime = realtimeMs();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  setpgid(pid, pid);

  bool mapped = false;
  double mappedAt = 0;
  bool ready = marker == nullptr;
  double elapsed = -1;
  while (nowMs() - start < 60000) {
    // A stamp that does not read (yet) is looked at again at the next event.
    if (mapped && !ready && fileWritten(marker)) ready = !stamped || stampMs(marker) >= 0;
    if (mapped && ready) {
      elapsed = nowMs() - start;
      if (stamped) elapsed = std::max(stampMs(marker) - startRealtime, mappedAt - start);
      break;
    }
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {notify, POLLIN, 0}};
    poll(fds, notify >= 0 ? 2 : 1, 1000);
    if (notify >= 0 && (fds[1].revents & POLLIN)) {
      char buffer[4096];
      while (read(notify, buffer, sizeof buffer) > 0) {
      }
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const uint8_t type = event->response_type & 0x7f;
      xcb_window_t window = XCB_WINDOW_NONE;
      if (type == XCB_MAP_NOTIFY) {
        window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        // The title may come after the map: follow the window's properties.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
      } else if (type == XCB_PROPERTY_NOTIFY) {
        window = reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
      }
      if (window != XCB_WINDOW_NONE && !mapped) {
        xcb_get_window_attributes_reply_t* attrs =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (viewable && windowName(c, window, netName, utf8) == title) {
          mapped = true;
          mappedAt = nowMs();
        }
      }
      std::free(event);
    }
    if (xcb_connection_has_error(c)) break;
  }
  endGroup(pid);
  if (notify >= 0) close(notify);
  xcb_disconnect(c);
  if (elapsed < 0) {
    std::printf("timeout\n");
    return 1;
  }
  std::printf("%.0f\n", elapsed);
  return 0;
}
