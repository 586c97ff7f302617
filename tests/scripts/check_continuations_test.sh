#!/usr/bin/env bash
# The continuation checker passes the safe forms and refuses, naming the
# place, a continuation that takes an object as its context.
set -euo pipefail
checker="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/features/notes/presentation"
cat > "$tree/features/notes/presentation/safe.cpp" <<'CPP'
void Page::load() {
  // future.then(this, ...) in a comment is no call.
  ui_thread::after(work()).then(this, [this](int v) { show(v); });
  ui_thread::after(QtConcurrent::run([] { return read("a)b"); }))
      .then(session,
            [session](const Result& r) { session->take(r); })
      .onFailed([session] { session->fail(); });
  ui_thread::after(ui_thread::after(first()).then(this, [] { return second(); }).unwrap()).then(this, land);
  worker().then([](int) {}).then(QtFuture::Launch::Async, [] {});
  done.then(land);
  saved.then(qApp, [self] { if (self) self->saved(); }).onFailed(QCoreApplication::instance(), [] {});
}
CPP
python3 "$checker" "$tree" || { echo "safe continuations were refused"; exit 1; }

expect_refused() {
  local code="$1" wanted="$2"
  printf 'void Page::load() {\n%s\n}\n' "$code" > "$tree/features/notes/presentation/bad.cpp"
  if out=$(python3 "$checker" "$tree"); then
    echo "not refused: $code"; exit 1
  fi
  grep -q "$wanted" <<<"$out" || { echo "unexpected report for $code: $out"; exit 1; }
  rm "$tree/features/notes/presentation/bad.cpp"
}
expect_refused '  work().then(this, [this](int v) { show(v); });' "bad.cpp:2: .then(this, ...)"
expect_refused '  QtConcurrent::run([] { return 1; })
      .then(
          session, [](int) {});' "bad.cpp:3: .then(session, ...)"
expect_refused '  ui_thread::after(work()).then(this, [] {}).then(self.data(), [] {});' ".then(self.data(), ...)"
expect_refused '  ui_thread::after(work()).then(this, [] {}).onFailed(this, [] {});' ".onFailed(this, ...)"
expect_refused '  f.onCanceled(owner, [] {});' ".onCanceled(owner, ...)"
expect_refused '  other::after(work()).then(this, [] {});' ".then(this, ...)"
echo "continuation checker: ok"
