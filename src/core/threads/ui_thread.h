#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Continuations after a worker, on the UI thread, for a receiver that may go
// away meanwhile.
//
// `future.then(receiver, fn)` is not safe for that: Qt checks the receiver
// once, on the worker, and then posts to it, so a receiver deleted while the
// worker ends may get the call after its destruction. `after` continues on
// the worker without a receiver, posts to the application object (which
// outlives every worker) and checks the receiver there, on the UI thread,
// right before `fn` runs; the result is moved into the posted call.
//
// `fn` takes what `QFuture::then` takes: the finished `QFuture<T>` (failures
// arrive in it), the value (a failure passes on to the returned future
// untouched and `fn` does not run), or nothing for `QFuture<void>`. A
// cancelled future ends the returned one cancelled without calling `fn`; so
// does a receiver that is gone. A future that ends on the UI thread (or has
// ended already) continues at once, as `then` with a receiver does. The
// returned future ends on the UI thread, so what is chained to it without a
// context runs there too. In a chain: `ui_thread::after(future).then(receiver,
// fn)`.
namespace ui_thread {

namespace detail {

template <class T, class Fn>
struct Call {
  static constexpr bool takesFuture = std::is_invocable_v<Fn&, QFuture<T>>;
  static auto resultType() {
    if constexpr (takesFuture) {
      return std::type_identity<std::invoke_result_t<Fn&, QFuture<T>>>{};
    } else if constexpr (std::is_void_v<T>) {
      return std::type_identity<std::invoke_result_t<Fn&>>{};
    } else {
      return std::type_identity<std::invoke_result_t<Fn&, T>>{};
    }
  }
  using Result = typename decltype(resultType())::type;
};

template <class T, class Fn>
struct Pending {
  using Result = typename Call<T, Fn>::Result;
  template <class F>
  Pending(QObject* to, F&& call) : receiver(to), fn(std::forward<F>(call)) {}
  QPointer<QObject> receiver;
  Fn fn;
  QPromise<Result> promise;
};

template <class R>
void endCancelled(QPromise<R>& promise) {
  promise.start();
  promise.future().cancel();
  promise.finish();
}

// Runs `call` on the UI thread: now when already there, else posted to the
// application object. Without an application (it has gone) nothing runs.
template <class Call>
void onUiThread(Call&& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(app, std::forward<Call>(call), Qt::QueuedConnection);
}

template <class T>
T valueOf(QFuture<T>& done) {
  if constexpr (std::is_copy_constructible_v<T>) {
    return done.result();
  } else {
    return done.takeResult();
  }
}

template <class T, class Fn>
void run(Pending<T, Fn>& pending, QFuture<T> done) {
  using Result = typename Pending<T, Fn>::Result;
  QPromise<Result>& promise = pending.promise;
  if (!pending.receiver) {
    endCancelled(promise);
    return;
  }
  promise.start();
  try {
    if constexpr (Call<T, Fn>::takesFuture) {
      if constexpr (std::is_void_v<Result>) {
        pending.fn(std::move(done));
      } else {
        promise.addResult(pending.fn(std::move(done)));
      }
    } else {
      // Throws what the worker threw: it passes on to the returned future.
      done.waitForFinished();
      if (done.isCanceled()) {
        promise.future().cancel();
      } else if constexpr (std::is_void_v<T>) {
        if constexpr (std::is_void_v<Result>) {
          pending.fn();
        } else {
          promise.addResult(pending.fn());
        }
      } else if constexpr (std::is_void_v<Result>) {
        pending.fn(valueOf(done));
      } else {
        promise.addResult(pending.fn(valueOf(done)));
      }
    }
  } catch (...) {
    promise.setException(std::current_exception());
  }
  promise.finish();
}

}  // namespace detail

template <class T, class Fn>
auto after(QFuture<T> future, QObject* receiver, Fn&& fn) {
  using Pending = detail::Pending<T, std::decay_t<Fn>>;
  auto pending = std::make_shared<Pending>(receiver, std::forward<Fn>(fn));
  auto result = pending->promise.future();
  future
      .then([pending](QFuture<T> done) {
        detail::onUiThread([pending, done = std::move(done)]() mutable { detail::run(*pending, std::move(done)); });
      })
      .onCanceled([pending] { detail::onUiThread([pending] { detail::endCancelled(pending->promise); }); });
  return result;
}

// The same in the shape of `then`: `ui_thread::after(future).then(receiver, fn)`.
template <class T>
class Chain {
 public:
  explicit Chain(QFuture<T> future) : future_(std::move(future)) {}
  template <class Fn>
  auto then(QObject* receiver, Fn&& fn) && {
    return after(std::move(future_), receiver, std::forward<Fn>(fn));
  }

 private:
  QFuture<T> future_;
};

template <class T>
Chain<T> after(QFuture<T> future) {
  return Chain<T>(std::move(future));
}

}  // namespace ui_thread
