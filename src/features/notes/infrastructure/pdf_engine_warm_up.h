#pragma once

#include <QFuture>

// Starts the PDF engine on a worker thread: the engine's own set-up and the
// font set-up of a first text page (a one-page document in a standard font,
// made in memory), so the first PDF the user opens pays only for its own
// pages. Runs once per process; every call returns the same future.
QFuture<void> warmUpPdfEngine();
