/*
 * Wraps pairs of closures as undo commands for changes that were already made, and turns moves of
 * the stack's index into messages. Record pushes a command, the stack signals its new index, and
 * IndexChanged compares that with the index it last saw: a step back or forward is announced
 * through Stepped, a newly recorded one is not.
 */
#include "app/SetUpHistory.h"

#include <QAction>
#include <QUndoCommand>
#include <QWidget>
#include <utility>

namespace {

// A change made already: the stack's first redo, which push() calls, does nothing.
class RecordedStep : public QUndoCommand {
 public:
  RecordedStep(const QString& text, std::function<void()> undo, std::function<void()> redo)
      : QUndoCommand(text), undo_(std::move(undo)), redo_(std::move(redo)) {}
  void undo() override { undo_(); }
  void redo() override {
    if (made_) {
      made_ = false;
      return;
    }
    redo_();
  }

 private:
  std::function<void()> undo_, redo_;
  bool made_ = true;
};

}  // namespace

SetUpHistory::SetUpHistory(QObject* parent) : QUndoStack(parent) {
  connect(this, &QUndoStack::indexChanged, this, &SetUpHistory::IndexChanged);
}

SetUpHistory::~SetUpHistory() {
  disconnect(this, &QUndoStack::indexChanged, this, &SetUpHistory::IndexChanged);
}

void SetUpHistory::Record(const QString& text, std::function<void()> undo, std::function<void()> redo) {
  push(new RecordedStep(text, std::move(undo), std::move(redo)));
}

void SetUpHistory::IndexChanged(int index) {
  const int before = index_;
  // Only compared below, not followed: a push deletes the commands after the index, so this one
  // may be gone already.
  const QUndoCommand* next = next_;
  index_ = index;
  next_ = command(index);
  // A step recorded (or a macro ended) puts a new command where the next redo's
  // was; one taken back or made again is news.
  const QUndoCommand* step = index == before - 1   ? command(index)
                             : index == before + 1 ? command(before)
                                                   : nullptr;
  // From index 3 to 2, command(2) was undone. From 2 to 3 it was redone if it is the remembered
  // next_, and newly pushed otherwise. Longer jumps and a cleared stack leave no step to name.
  if (!step || (index > before && step != next)) return;
  QString text = step->text();
  if (!text.isEmpty()) text[0] = text[0].toLower();
  emit Stepped((index < before ? "Undone: " : "Redone: ") + text);
}

void SetUpHistory::AddShortcutsTo(QWidget* window) {
  QAction* undo = createUndoAction(window);
  undo->setObjectName("UndoSetUp");
  undo->setShortcut(QKeySequence::Undo);
  QAction* redo = createRedoAction(window);
  redo->setObjectName("RedoSetUp");
  redo->setShortcuts(QKeySequence::Redo);
  for (QAction* action : {undo, redo}) {
    // The shortcuts work only once the actions are added to a widget; the window is also their
    // parent and so deletes them.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
  }
}
