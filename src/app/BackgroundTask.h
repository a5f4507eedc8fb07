#pragma once
// Work that would hold up the window (decoding a large picture, the overlay of
// millions of nodes) on a thread of its own, its result handed back to the GUI
// thread. Each task is one thread: they are few and long, and a thread of its own
// keeps them out of the pools that the calculation itself uses.
#include <QObject>
#include <QPointer>
#include <QThread>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

template <class Result>
struct TaskOutcome {
  std::optional<Result> value;
  std::exception_ptr error;  // what the work threw, if anything
};

// Runs `work` on a new thread; once it has returned, `done` gets its outcome on the
// thread of `receiver` (not at all when the receiver is gone by then). The thread
// deletes itself afterwards; whoever owns what `work` reads waits for it (the
// returned pointer) before that goes away.
template <class Work, class Done>
QPointer<QThread> RunInBackground(QObject* receiver, Work work, Done done) {
  using Result = std::invoke_result_t<Work&>;
  auto outcome = std::make_shared<TaskOutcome<Result>>();
  QThread* thread = QThread::create([outcome, work = std::move(work)]() mutable {
    try {
      outcome->value.emplace(work());
    } catch (...) {
      outcome->error = std::current_exception();
    }
  });
  QObject::connect(thread, &QThread::finished, receiver,
                   [outcome, done = std::move(done)]() mutable { done(std::move(*outcome)); });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return thread;
}
