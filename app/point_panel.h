#pragma once
// The point panel below the map list: one tab per point, its pixel, its check box, the coordinate format,
// its latitude and longitude with their hemispheres, Calibrate and Remove, the residual line, and the
// Reference Points window. It edits the selected map's points in the document and nothing else; what the
// view must follow (a marker moved, a point chosen) it says through its signals.
#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <functional>
#include <vector>

#include "app/map_document.h"
#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "ui/widgets.h"

namespace karovel::ui {
class PointTableWindow;
}

namespace karovel::app {

// The panel's widgets (objectName = member name), all on the tab control.
struct PointWidgets {
  ui::TabControl* SCTabControl1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* SCMaskEdit3 = nullptr;  // X
  QLabel* Label2 = nullptr;
  QLineEdit* SCMaskEdit4 = nullptr;  // Y
  QCheckBox* SCCheckbox1 = nullptr;  // active
  ui::RadioGroup* SCRadioGroup1 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* SCMaskEdit1 = nullptr;  // latitude
  QComboBox* SCCombobox1 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* SCMaskEdit2 = nullptr;  // longitude
  QComboBox* SCCombobox2 = nullptr;
  QFrame* Divider3 = nullptr;
  QPushButton* SCButton1 = nullptr;  // Calibrate
  QPushButton* SCButton2 = nullptr;  // Remove
  QLabel* ResidualLabel = nullptr;   // the current point's residual, below the buttons
};

class PointPanel : public QObject {
  Q_OBJECT
 public:
  // Builds the widgets on parent. No residuals are shown while the view does not show the selected map's
  // picture, as the document says.
  PointPanel(MapDocument& document, MessageSink& messages, QWidget* parent);

  const PointWidgets& Widgets() const { return w_; }
  // The Reference Points window, once opened (nullptr before).
  ui::PointTableWindow* Table() const { return table_; }
  int CurrentPoint() const;
  // The coordinate format chosen (the radio buttons' index), kept in the document for the cursor read-out.
  int Format() const;
  // nullptr while no tab is current or no map is selected.
  catalogue::ReferencePoint* CurrentReferencePoint();
  // What the user typed into a coordinate edit and has not left yet is read for the point the edits show
  // (stored, or refused with the box) and committed. Every command runs this before it acts.
  void FinishTyping();

  // Shows a point of a map, after reading what was typed for the point shown so far. Every assignment echoes
  // through the panel's handlers, as a user's change would; Quietly stores nothing.
  void ShowPoint(int map, int point);
  void ShowPointQuietly(int map, int point);
  // No map (what was typed read first): the edits show zero, the box unchecked, the residual line empty.
  void ShowNone();
  // The window's start: the latitude format, the box unchecked, the coordinates zero.
  void Reset();
  // The current point goes on picture pixel (x, y), active; one undo step.
  void PlaceCurrentPoint(int32_t x, int32_t y);
  // Undo (redo) of the selected map's last step; the points are shown when the step kept the picture.
  MapDocument::Stepped Step(bool redo);
  // The residual line and the Reference Points window show the stored points again.
  void ShowResidual();
  // Opens the Reference Points window beside window.
  void OpenTable(QWidget* window);
  // While a job runs the tabs, which would change the map shown, wait.
  void SetRunning(bool running);

 signals:
  void MarkerMoved(int map, int point);  // the point's marker must follow its pixel or its box
  void PointChosen(int point);           // the user chose the point (its tab or its table row)

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build(QWidget* parent);
  void Wire();
  void BuildTabs();
  void Run(const std::function<void()>& handler);
  void ShowCoordinates(double latitude, double longitude);
  void ShowLatitude(double latitude);
  void ShowLongitude(double longitude);
  // The latitude or longitude edit, if the user typed into it: the value read, or the value kept and why.
  void ReadTypedCoordinate(bool longitude);
  // The point the edits show, which is what they edit whatever tab is current meanwhile; nullptr when
  // they show none.
  catalogue::ReferencePoint* TypedPoint();
  // Whether Calibrate or Remove can act; if not for want of a shown map, says why.
  bool CanCalibrate(const char* command);
  // The first click into an edit selects its text, however the edit got the focus (eventFilter).
  void SelectOnFirstClick(QLineEdit* edit, const QEvent* event);
  void TabChanged();
  void PixelChanged(bool y);
  void CoordinateChanged(bool longitude);
  void HemisphereChanged(bool longitude);
  void ActiveClicked();
  void FormatClicked();
  void CalibrateClicked();
  void RemoveClicked();
  void TableClicked(int point);

  MapDocument& document_;
  MessageSink& messages_;
  PointWidgets w_;
  std::vector<QIcon> icons_;  // tab icons
  ui::PointTableWindow* table_ = nullptr;
  bool filling_ = false;  // the program fills the edits: their handlers store nothing
  // Set when the user entered the edit: from then on text the program writes into it is stored.
  bool latitudeEntered_ = false;
  bool longitudeEntered_ = false;
  // The map and point the edits show (-1: none).
  int shownMap_ = -1;
  int shownPoint_ = -1;
  // The next click into an edit selects its text (the edit has had no click or key since it got the
  // focus); pressSelects_ carries that from the press to its release.
  bool clickSelects_ = false;
  bool pressSelects_ = false;
};

}  // namespace karovel::app
