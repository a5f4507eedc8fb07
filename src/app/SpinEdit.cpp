/*
 * Reads a spin box's text by one rule, ValueOfText, used by both Value() and fixup, so the number
 * read during typing is the number left when the editing ends. The event handler decides whether
 * an undo or redo key belongs to the text or to the window.
 */
#include "app/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>

#include "base/NumberText.h"

namespace {

int ValueOfText(const QString& text, int minValue, int maxValue) {
  const auto parsed = zs::ParseInteger(text.toStdString());
  // In a range of 2 to 256, "300" gives 256.
  return parsed ? std::clamp<int>(*parsed, minValue, maxValue) : minValue;
}

}  // namespace

SpinEdit::SpinEdit(int minValue, int maxValue, QWidget* parent) : QSpinBox(parent) {
  // Plain digits whatever the user's locale: no group separators, ASCII digits.
  setLocale(QLocale::c());
  setRange(minValue, maxValue);
  connect(this, &QSpinBox::valueChanged, this, &SpinEdit::Changed);
}

int SpinEdit::Value() const { return ValueOfText(cleanText(), minimum(), maximum()); }

void SpinEdit::SetValue(int value) { setValue(value); }

bool SpinEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->matches(QKeySequence::Undo) && !lineEdit()->isUndoAvailable()) ||
        (key->matches(QKeySequence::Redo) && !lineEdit()->isRedoAvailable())) {
      // Returning here keeps the base class from accepting the event, which would turn the key
      // into plain input for the edit.
      event->ignore();  // not taken here: the window's shortcut goes
      return true;
    }
  }
  return QSpinBox::event(event);
}

void SpinEdit::fixup(QString& input) const {
  input = QString::number(ValueOfText(input.trimmed(), minimum(), maximum()));
}
