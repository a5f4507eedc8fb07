#pragma once
// The window's history of set-up edits: the scale's colours, values and count,
// and the field's edges. One QUndoStack, which Ctrl+Z walks back a step at a time
// and Ctrl+Shift+Z (or Ctrl+Y) forward again, wherever the focus is in the window.
//
// A step records a change already made, as what puts back the state before it
// and what makes it again. Changes made between QUndoStack::beginMacro and
// endMacro are one step (the field's four edges and a pick, for example).
#include <QString>
#include <QUndoStack>
#include <functional>

class QWidget;

class SetUpHistory : public QUndoStack {
  Q_OBJECT

 public:
  explicit SetUpHistory(QObject* parent = nullptr);
  // The base's destructor clears the stack, which signals a change of index: by
  // then this object's own part is gone, so its handler is cut off first.
  ~SetUpHistory() override;

  // Records a change already made: `undo` puts back the state before it, `redo`
  // the state after it.
  void Record(const QString& text, std::function<void()> undo, std::function<void()> redo);

  // Adds the Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y) actions to `window`, for the
  // whole window.
  void AddShortcutsTo(QWidget* window);

 signals:
  // A step was taken back or made again: what to tell the user ("Undone: pick the
  // legend").
  void Stepped(const QString& message);

 private:
  void IndexChanged(int index);

  int index_ = 0;
  const QUndoCommand* next_ = nullptr;  // what a redo would make again
};
