#pragma once
// The thickness range dialog of the scale's a..b fill: two numbers, labelled with
// what they are: the values at the bar's two ends, or the first and last entries'
// values (for a stepped bar each entry is its band's centre, half a band inside
// the bar's end).
#include <QDialog>
#include <optional>

#include "legend/LegendPick.h"
#include "sampling/NodeSampling.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the a..b fill's two numbers are.
enum class RangeMeaning { kBarEnds, kEntries };

// What the dialog opens with: the first and last entries' values known now, the
// count, whether the bar is smooth (its ends are its entries: no choice) and the
// meaning chosen at first.
struct RangeRequest {
  zs::FillValues entries;
  int count = zs::kDefaultScaleSize;
  bool smooth = false;
  RangeMeaning meaning = RangeMeaning::kEntries;
};

// What OK gave: the meaning chosen and the first and last entries' values.
struct RangeAnswer {
  RangeMeaning meaning = RangeMeaning::kEntries;
  zs::FillValues entries;
};

class TRangeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TRangeDlg(QWidget* parent = nullptr);

  // Pre-fills the edits with the request's values in its meaning (3 significant
  // digits) and labels them.
  void ShowRequest(const RangeRequest& request);
  // The edits read as the meaning chosen: a text that is not a number keeps the
  // value shown; the bar's ends both left as shown keep the entries as they were.
  RangeAnswer Answer() const;

  QLineEdit* minimumEdit;
  QLineEdit* maximumEdit;
  QLabel* minimumMeaningLabel;  // what the number is: "at the bar's end by entry 1", "entry 1's value"
  QLabel* maximumMeaningLabel;
  QRadioButton* barEndsChoice;  // "the values at the bar's two ends"
  QRadioButton* entriesChoice;  // "the first and last entries' values"
  QPushButton* okButton;
  QPushButton* cancelButton;

 private:
  RangeMeaning Meaning() const;
  zs::FillValues Shown(RangeMeaning meaning) const;  // the request's values in that meaning
  // A new meaning: each edit still showing the old meaning's value shows the new one's.
  void onMeaningChosen();
  void ShowMeaningLabels();

  RangeRequest request_;
  RangeMeaning shown_ = RangeMeaning::kEntries;
};

// Shows the dialog for the request; the answer on OK, none otherwise.
std::optional<RangeAnswer> RunRangeDialog(const RangeRequest& request, QWidget* parent);
