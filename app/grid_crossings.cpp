/*
 * Finds the printed grid crossings on the shown map's picture and lets the user check, move,
 * remove, save and reload them as rows after the reference points. Find asks for a system and an
 * interval, runs FindOnWorker on the picture and, when the job ends, keeps the crossings in set_
 * for map map_ and picture picture_. ShowCrossings rings them only while that map and picture are
 * shown, and ShowRows lists them. Event filters on the image view, main window and points table
 * drag rings, delete rows, and snap double clicks and border points to crossings. exact_ keeps the
 * sub-pixel crossing each reference point was placed on.
 */
#include "app/grid_crossings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableWidget>
#include <cmath>
#include <utility>

#include "app/georef_workflow.h"
#include "app/grid_crossings_dialog.h"
#include "app/user_settings.h"
#include "base/file_io.h"
#include "base/progress.h"
#include "georef/coordinate_system.h"
#include "sheetgrid/crossing_near.h"
#include "sheetgrid/neatline.h"
#include "ui/border_editor.h"
#include "ui/error_display.h"
#include "ui/point_table.h"
#include "ui/system_question.h"
#include "ui/view_render.h"

namespace karovel::app {

namespace {

constexpr const char* SystemKey = "gridCrossings/system";
constexpr const char* IntervalKey = "gridCrossings/interval";
constexpr const char* PointsFilter = "Points files (*.points)|*.points|All files (*)|*";
constexpr const char* CancelledLine = "Find Grid Crossings cancelled: the map is as it was";

// Find's first check tests the placed points against this latitude/longitude system; any error
// from building it is dropped.
std::string LonLatWkt() {
  std::string error;
  return georef::CoordinateSystemWkt("EPSG:4326", error);
}

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// What a job finds, on the worker: the crossings and their fit, or why there are none, and the
// neatline around them when one is printed.
struct FindJob {
  // Released once the neatline has been sought, so the job no longer holds the picture while the
  // crossings are fitted.
  cv::Mat picture;
  sheetgrid::GridRequest request;
  CrossingSet set;
  std::optional<sheetgrid::Neatline> neatline;
  std::string error;
};

void FindOnWorker(FindJob& job, Progress& progress) {
  progress.progressPercent = 0;
  progress.progressVisible = true;
  progress.UpdateProgress();
  job.request.progress = &progress;
  // FindGridCrossings moves the bar up to 80 percent; the neatline search takes it to 90, and the
  // fit ends the job.
  job.request.progressTo = 80;
  const std::vector<sheetgrid::GridPoint> found =
      sheetgrid::FindGridCrossings(job.picture, job.request, job.error);
  // A cancel during the search stops here, before the neatline is sought.
  progress.CheckCancel();
  progress.progressPercent = 80;
  progress.UpdateProgress();
  // The neatline search starts from the crossings found, using the grid's interval; when nothing
  // was found, no neatline is sought.
  if (!found.empty()) job.neatline = sheetgrid::FindNeatline(job.picture, found, job.request.interval);
  job.picture.release();
  progress.CheckCancel();
  progress.progressPercent = 90;
  progress.UpdateProgress();
  for (const sheetgrid::GridPoint& p : found) job.set.crossings.push_back({p.x, p.y, p.east, p.north});
  if (found.empty()) return;
  // A set that cannot be fitted is emptied, so the job's end reports that no crossing was found,
  // with job.error as the reason.
  if (!FitCrossings(job.set, job.error)) job.set.crossings.clear();
}

// Yes or No, No also for Escape or the box closed.
bool AskYesNo(QWidget* parent, const std::string& question) {
  QMessageBox box(QMessageBox::Question, "Find Grid Crossings", QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  // Yes is the default button, so Enter takes the neatline as the border.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace

GridCrossingsTool::GridCrossingsTool(GridCrossingsParts parts, QObject* parent)
    : QObject(parent), p_(std::move(parts)), image_(p_.view.Widgets().Image1) {
  setObjectName(QStringLiteral("GridCrossingsTool"));
  find_ = new QAction(QStringLiteral("Find &Grid Crossings..."), this);
  find_->setObjectName(QStringLiteral("FindGridCrossings1"));
  // The overlay is a child of the image view and draws its rings over the picture.
  overlay_ = new ui::CrossingOverlay(image_);
  overlay_->setObjectName(QStringLiteral("CrossingOverlay1"));
  overlay_->showsTheirPicture = [this] { return p_.view.ShowsMap(); };  // not the overview
  // The view's mouse and child events come to eventFilter, which passes the mouse events on to
  // ViewEvent.
  image_->installEventFilter(this);
  // The Reference Points window is made when first opened: the crossings' rows and buttons join it then.
  p_.window->installEventFilter(this);
  // Showing or releasing a map only redraws; ShowCrossings itself decides whether the kept set
  // still belongs to what is shown.
  connect(&p_.document, &MapDocument::Shown, this, [this] { Run([this] { ShowCrossings(); }); });
  connect(&p_.document, &MapDocument::Released, this, [this] { Run([this] { ShowCrossings(); }); });
  connect(&p_.document, &MapDocument::Changed, this, [this](int slot, MapChange what) {
    // Only a removal concerns the tool; other changes leave map_ and exact_ as they are.
    if (what == MapChange::Removed) Run([&] { MapRemoved(slot); });
  });
}

// Every slot and filter of the tool runs its handler through ui::RunCommand with the tool's
// message sink.
void GridCrossingsTool::Run(const std::function<void()>& handler) { ui::RunCommand(p_.messages, handler); }

bool GridCrossingsTool::MapShown() const {
  const auto& c = p_.document.catalogue;
  const auto& bitmap = p_.document.imageHost.workingBitmap;
  // HasMap is given the selected index plus one, as ExactPoint also does. The result is true only
  // when the view shows the map rather than the overview and its bitmap is loaded and not empty.
  return c.HasMap(c.selectedMap + 1) && p_.view.ShowsMap() && bitmap && !bitmap->Empty();
}

std::string GridCrossingsTool::MapName() const {
  return p_.document.catalogue.Name(p_.document.catalogue.selectedMap);
}

// Asks for the system and the interval until both can be read or the user cancels, then returns
// the system's WKT with the interval. The choices come from the last system used and the UTM zone
// of the map's points. The map's own system goes first when it is not among them.
std::optional<std::pair<std::string, double>> GridCrossingsTool::AskSystem() {
  const auto& c = p_.document.catalogue;
  const std::string mapSystem = c.entries[size_t(c.selectedMap)].system;
  std::vector<std::string> systems;
  for (const std::string& s :
       ui::SystemChoices(ReadUserSetting(SystemKey), PointsUtmZone(c.points[size_t(c.selectedMap)])))
    systems.push_back(s);
  if (!mapSystem.empty() && std::find(systems.begin(), systems.end(), mapSystem) == systems.end())
    systems.insert(systems.begin(), mapSystem);
  GridCrossingsDialog dialog(p_.window, systems, ReadUserSetting(IntervalKey));
  // What cannot be read is said, and the dialog opens again with what was typed.
  for (;;) {
    // Cancel returns nothing and writes no setting.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const std::string choice = dialog.system->currentText().trimmed().toStdString();
    const std::string typed = dialog.interval->text().trimmed().toStdString();
    const std::optional<double> interval = TypedInterval(typed);
    std::string error;
    const std::string system = ui::SystemOfChoice(choice);
    // An empty system is read as latitude/longitude.
    const std::string wkt = georef::CoordinateSystemWkt(system.empty() ? "EPSG:4326" : system, error);
    if (!interval) {
      p_.messages.Show("Find Grid Crossings: the interval \"" + typed +
                           "\" is not a number above 0 (as 1000 for a kilometre grid, or 5' for a graticule)",
                       "Error");
    } else if (wkt.empty()) {
      p_.messages.Show("Find Grid Crossings: " + error, "Error");
    } else {
      // Settings are written only for an accepted, readable answer. The interval is kept as typed,
      // so a graticule's 5' comes back as 5'.
      WriteUserSetting(SystemKey, choice);
      WriteUserSetting(IntervalKey, typed);
      return std::make_pair(wkt, *interval);
    }
  }
}

void GridCrossingsTool::Find() {
  if (!MapShown()) {
    p_.messages.Show(
        "Find Grid Crossings works on the map shown: select a map and let its picture load first", "Error");
    return;
  }
  const int map = p_.document.catalogue.selectedMap;
  std::string error;
  // Said before the question, which would be asked for nothing.
  if (!PlacedCrossings(p_.document.catalogue.points[size_t(map)], {}, LonLatWkt(), 1, error)) {
    p_.messages.Show("Find Grid Crossings cannot start on map \"" + MapName() + "\": " + error, "Error");
    return;
  }
  const std::optional<std::pair<std::string, double>> asked = AskSystem();
  if (!asked) return;
  // The real request uses the sub-pixel crossings the points were placed on, in the chosen system
  // and interval.
  const std::optional<sheetgrid::GridRequest> request = PlacedCrossings(
      p_.document.catalogue.points[size_t(map)], exact_[size_t(map)], asked->first, asked->second, error);
  if (!request) {
    p_.messages.Show("Find Grid Crossings cannot start on map \"" + MapName() + "\": " + error, "Error");
    return;
  }
  auto job = std::make_shared<FindJob>();
  job->picture = PictureMat(*p_.document.imageHost.workingBitmap);
  job->request = *request;
  // The crossings' east and north are given in this chosen system, which ShowRows converts to
  // latitude and longitude.
  job->set.wkt = asked->first;
  // Built to follow an opening quote in the messages, giving map "Name" (picture file).
  const std::string name = MapName() + "\" (" + FileNamePart(p_.document.catalogue.ImagePath(map)) + ")";
  p_.startJob([job](Progress& progress) { FindOnWorker(*job, progress); },
              [this, job, map, name](const ui::JobEnd& end) {
                // The result counts only when endJob lets the job's end through; CancelledLine is
                // what a cancel reports.
                if (!p_.endJob(end, CancelledLine)) return;
                if (job->set.crossings.empty()) {
                  p_.messages.Show("Find Grid Crossings found no printed grid crossing on map \"" + name +
                                       " from its placed points" +
                                       (job->error.empty() ? std::string() : ": " + job->error),
                                   "Error");
                  return;
                }
                // A result for a map that is no longer selected or shown is dropped without a
                // message.
                if (p_.document.catalogue.selectedMap != map || !MapShown()) return;
                Found(map, std::move(job->set));
                // The neatline is offered after the set is kept, so the rows already show when the
                // question comes.
                OfferFace(job->neatline, name);
              });
}

// Replaces any earlier set. The table is opened first so that ShowRows has a window to fill.
void GridCrossingsTool::Found(int map, CrossingSet set) {
  map_ = map;
  picture_ = p_.document.catalogue.ImagePath(map);
  set_ = std::move(set);
  faceNote_.clear();
  p_.points.OpenTable(p_.window);
  ShowCrossings();
}

void GridCrossingsTool::OfferFace(const std::optional<sheetgrid::Neatline>& neatline,
                                  const std::string& name) {
  // The note is set before the rows are shown, so the summary says when no neatline was found.
  faceNote_ = neatline ? std::string() : "; no neatline was found around them";
  ShowRows();
  if (!neatline) return;
  const std::vector<catalogue::PixelPoint> face = sheetgrid::FaceOf(*neatline);
  // The border changes only on Yes.
  if (AskYesNo(p_.window, "Use the neatline found on map \"" + name +
                              ", the frame printed around its map face, as the map's border?"))
    p_.document.SetBorder(face);
}

void GridCrossingsTool::Forget() {
  map_ = -1;
  picture_.clear();
  set_ = {};
  faceNote_.clear();
}

void GridCrossingsTool::MapRemoved(int slot) {
  // A slot below zero forgets the set and every map's exact points.
  if (slot < 0) {
    exact_ = {};
    Forget();
  } else {
    // exact_ shifts down as the maps do. For example, removing slot 1 moves slot 2's points to
    // slot 1 and empties the last slot, and a kept map_ of 3 becomes 2.
    for (size_t k = size_t(slot); k + 1 < exact_.size(); ++k) exact_[k] = exact_[k + 1];
    exact_.back() = {};
    if (slot == map_)
      Forget();
    else if (slot < map_)
      --map_;
  }
  ShowCrossings();
}

void GridCrossingsTool::ShowCrossings() {
  // Marks show only for the map and picture they were found on, so a map whose picture path has
  // changed loses them.
  const bool shown = map_ >= 0 && MapShown() && p_.document.catalogue.selectedMap == map_ &&
                     p_.document.catalogue.ImagePath(map_) == picture_;
  std::vector<ui::CrossingMark> marks;
  if (shown) {
    const int worst = set_.Worst();
    for (size_t k = 0; k < set_.crossings.size(); ++k)
      marks.push_back(
          {{set_.crossings[k].x, set_.crossings[k].y}, int(k) == worst || set_.crossings[k].residual > 1});
  }
  overlay_->ShowMarks(std::move(marks));
  ShowRows();
}

void GridCrossingsTool::ShowRows() {
  ui::PointTableWindow* window = p_.points.Table();
  if (!window) return;
  AddBar();
  QTableWidget* table = window->Table();
  // Rows follow the marks: with no marks shown, the table is cut back to the reference points'
  // rows.
  const bool shown = !overlay_->Marks().empty();
  const int count = shown ? int(set_.crossings.size()) : 0;
  // Crossing k lies in row MaxReferencePoints + k and is named G(k+1); for example, the first is
  // in row MaxReferencePoints as G1.
  table->setRowCount(catalogue::MaxReferencePoints + count);
  std::vector<double> lon, lat;
  for (const GridCrossing& c : set_.crossings) lon.push_back(c.east), lat.push_back(c.north);
  // When the system cannot be turned into longitude/latitude, both columns show NaN. lat takes
  // lon's NaNs, since the two have the same length.
  if (count > 0 && !georef::SystemToLonLat(set_.wkt, lon, lat)) lon.assign(lon.size(), NAN), lat = lon;
  const int worst = set_.Worst();
  for (int k = 0; k < count; ++k) {
    const GridCrossing& c = set_.crossings[size_t(k)];
    const bool bad = k == worst || c.residual > 1;
    const QStringList cells{QStringLiteral("G%1").arg(k + 1),
                            QStringLiteral("yes"),
                            Fixed(c.x, 2),
                            Fixed(c.y, 2),
                            Fixed(lat[size_t(k)], 6),
                            Fixed(lon[size_t(k)], 6),
                            Fixed(c.dx, 2),
                            Fixed(c.dy, 2),
                            QString()};
    // Only as many cells are filled as the table has columns.
    for (int column = 0; column < table->columnCount() && column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      QFont font = item->font();
      // Only the worst crossing is bold, but every flagged one is red.
      font.setBold(k == worst);
      item->setFont(font);
      if (bad) item->setForeground(QBrush(QColor(192, 0, 0)));
      item->setToolTip(k == worst ? QStringLiteral("The crossing that fits worst") : QString());
      table->setItem(catalogue::MaxReferencePoints + k, column, item);
    }
  }
  // The summary ends with the fit's text, then the note about the neatline, if there is one.
  summary_->setText(count == 0
                        ? QStringLiteral("No grid crossings")
                        : QStringLiteral("%1 grid crossings (G): %2%3")
                              .arg(count)
                              .arg(QString::fromStdString(set_.fit), QString::fromStdString(faceNote_)));
  // Remove Crossing is enabled only while crossings are listed.
  remove_->setEnabled(count > 0);
}

void GridCrossingsTool::AddBar() {
  ui::PointTableWindow* window = p_.points.Table();
  // The bar is built once, and only when the points window exists with a layout to hold it.
  if (bar_ || !window || !window->layout()) return;
  bar_ = new QWidget(window);
  bar_->setObjectName(QStringLiteral("GridCrossingsBar"));
  summary_ = new QLabel(bar_);
  summary_->setObjectName(QStringLiteral("GridCrossingsSummary"));
  remove_ = new QPushButton(QStringLiteral("&Remove Crossing"), bar_);
  remove_->setObjectName(QStringLiteral("RemoveCrossing1"));
  auto* save = new QPushButton(QStringLiteral("&Save Points File..."), bar_);
  save->setObjectName(QStringLiteral("SavePointsFile1"));
  auto* open = new QPushButton(QStringLiteral("&Open Points File..."), bar_);
  open->setObjectName(QStringLiteral("OpenPointsFile1"));
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(summary_, 1);
  row->addWidget(remove_);
  row->addWidget(save);
  row->addWidget(open);
  window->layout()->addWidget(bar_);
  QTableWidget* table = window->Table();
  connect(remove_, &QPushButton::clicked, this,
          [this, table] { Run([&] { Remove(table->currentRow() - catalogue::MaxReferencePoints); }); });
  connect(save, &QPushButton::clicked, this, [this] { Run([this] { Save(); }); });
  connect(open, &QPushButton::clicked, this, [this] { Run([this] { Open(); }); });
  // A crossing's row brings it into sight.
  connect(window, &ui::PointTableWindow::PointClicked, this, [this](int row) {
    // Clicks on reference point rows give a negative or out-of-range index and are ignored here.
    const int k = row - catalogue::MaxReferencePoints;
    if (k >= 0 && k < int(set_.crossings.size()))
      p_.view.Reveal(int32_t(set_.crossings[size_t(k)].x), int32_t(set_.crossings[size_t(k)].y));
  });
  // The table is filtered so that eventFilter can catch the Delete key.
  table->installEventFilter(this);
}

void GridCrossingsTool::Remove(int k) {
  if (k < 0 || k >= int(set_.crossings.size())) {
    p_.messages.Show("Remove Crossing: choose the row of a grid crossing (G1, G2, ...) first", "Error");
    return;
  }
  set_.crossings.erase(set_.crossings.begin() + k);
  std::string error;
  // A set that cannot be refitted keeps its crossings, with its fit marked as not fitted.
  if (set_.crossings.empty() || !FitCrossings(set_, error)) set_.fit = "not fitted: " + error;
  ShowCrossings();
}

void GridCrossingsTool::Save() {
  // Nothing is saved unless the crossings are shown on the map.
  if (set_.crossings.empty() || overlay_->Marks().empty()) {
    p_.messages.Show("Save Points File: the map shown has no grid crossings to save", "Error");
    return;
  }
  ui::FileDialog& dialog = p_.saveDialog;
  dialog.filter = PointsFilter;
  dialog.defaultExtension = "*.points";
  // The dialog proposes a points file beside the map's picture.
  const std::string proposed = georef::PointsFilePath(picture_);
  dialog.fileName = FileNamePart(proposed);
  dialog.initialDir = FolderPart(proposed);
  if (!dialog.Execute()) return;
  const std::string path = ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
  const std::string text = georef::PointsFileText(CrossingsFile(set_));
  WriteFileAtomically(path, text.data(), text.size());
}

void GridCrossingsTool::Open() {
  if (!MapShown()) {
    p_.messages.Show("Open Points File: the points go on the map shown; select a map first", "Error");
    return;
  }
  ui::FileDialog& dialog = p_.openDialog;
  dialog.filter = PointsFilter;
  const std::string picture = p_.document.catalogue.ImagePath(p_.document.catalogue.selectedMap);
  dialog.initialDir = FolderPart(picture);
  // Only the first file chosen is read.
  if (!dialog.Execute() || dialog.files.empty()) return;
  const std::string path = dialog.files.front();
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  std::string error;
  const std::optional<georef::PointsFile> file =
      georef::ParsePointsFile(std::string(bytes.begin(), bytes.end()), error);
  std::optional<CrossingSet> set;
  if (file) set = CrossingsOfFile(*file, error);
  // A file that has points, none of them enabled, is refused.
  if (set && set->crossings.empty()) error = "it has no enabled point";
  // An error left by CrossingsOfFile refuses the file even when a set came back.
  if (!set || !error.empty()) {
    p_.messages.Show(FileNamePart(path) + " cannot be read as a points file: " + error, "Error");
    return;
  }
  // A set that cannot be fitted is still shown, with its fit marked as not fitted.
  if (!FitCrossings(*set, error)) set->fit = "not fitted: " + error;
  // The crossings go onto the selected map, whatever picture they were saved from.
  Found(p_.document.catalogue.selectedMap, std::move(*set));
}

std::optional<catalogue::PixelPoint> GridCrossingsTool::CrossingAt(catalogue::PixelPoint at) const {
  if (!MapShown()) return std::nullopt;
  const image::WorkingBitmap& bitmap = *p_.document.imageHost.workingBitmap;
  // The Mat wraps the bitmap's memory from Row(0) without copying it. With no step given, it takes
  // the rows as lying back to back, three bytes per pixel.
  const cv::Mat rgb(bitmap.height, bitmap.width, CV_8UC3, const_cast<uint8_t*>(bitmap.Row(0)));
  const std::optional<cv::Point2d> crossing = sheetgrid::CrossingNear(rgb, {at.x, at.y});
  // A crossing found outside the picture is refused.
  if (!crossing || crossing->x < 0 || crossing->y < 0 || crossing->x >= bitmap.width ||
      crossing->y >= bitmap.height)
    return std::nullopt;
  return catalogue::PixelPoint{crossing->x, crossing->y};
}

bool GridCrossingsTool::PlaceOnCrossing(QPoint viewPos) {
  // While a job runs the points stay as they are, as for a plain double click.
  if (!MapShown() || p_.jobs.Running()) return false;
  // A border being drawn takes its own double clicks.
  if (const auto* border = image_->findChild<ui::BorderEditor*>(); border && border->Drawing()) return false;
  // The view position is turned into a picture position before a crossing is sought near it.
  const std::optional<catalogue::PixelPoint> crossing = CrossingAt(image_->PicturePoint(viewPos));
  if (!crossing) return false;
  const int map = p_.document.catalogue.selectedMap, point = p_.points.CurrentPoint();
  if (point < 0 || point >= catalogue::MaxReferencePoints) return false;
  // The point takes the crossing's pixel: (120.6, 45.2) gives (120, 45), while exact_ keeps
  // (120.6, 45.2) for the next Find.
  p_.points.PlaceCurrentPoint(int32_t(std::floor(crossing->x)), int32_t(std::floor(crossing->y)));
  exact_[size_t(map)][size_t(point)] = catalogue::PixelPoint{crossing->x, crossing->y};
  return true;
}

std::optional<catalogue::PixelPoint> GridCrossingsTool::ExactPoint(int map, int point) const {
  const auto& c = p_.document.catalogue;
  if (!c.HasMap(map + 1) || point < 0 || point >= catalogue::MaxReferencePoints) return std::nullopt;
  const std::optional<catalogue::PixelPoint>& exact = exact_[size_t(map)][size_t(point)];
  // The exact position counts only while PlacedPosition, given that exact value, still matches it;
  // a point moved since then gives nothing.
  if (!exact || PlacedPosition(c.points[size_t(map)][size_t(point)], exact) != *exact) return std::nullopt;
  return exact;
}

bool GridCrossingsTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == p_.window) {
    // The points window is made later; its table window gets this filter as soon as it is polished
    // as the main window's child.
    if (event->type() == QEvent::ChildPolished)
      if (auto* table = qobject_cast<ui::PointTableWindow*>(static_cast<QChildEvent*>(event)->child()))
        table->installEventFilter(this);
    return false;
  }
  // Each time the points window shows, its crossing rows are filled again.
  if (event->type() == QEvent::Show && qobject_cast<ui::PointTableWindow*>(watched)) {
    Run([this] { ShowRows(); });
    return false;
  }
  if (event->type() == QEvent::KeyPress && p_.points.Table() && watched == p_.points.Table()->Table()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int k = p_.points.Table()->Table()->currentRow() - catalogue::MaxReferencePoints;
    // Delete on a crossing row removes that crossing and consumes the key; other keys and rows go
    // on to the table.
    if (key->key() == Qt::Key_Delete && k >= 0) {
      Run([&] { Remove(k); });
      return true;
    }
    return false;
  }
  // A border editor made on the view snaps its points to crossings, unless it already has a snap.
  if (watched == image_ && event->type() == QEvent::ChildPolished)
    if (auto* border = qobject_cast<ui::BorderEditor*>(static_cast<QChildEvent*>(event)->child());
        border && !border->snap)
      border->snap = [this](catalogue::PixelPoint at) { return CrossingAt(at); };
  // Only the view's events reach ViewEvent; every other event passes through.
  return watched == image_ && ViewEvent(event);
}

int GridCrossingsTool::RingAt(QPoint viewPos) const {
  // No ring is hit while the marks are hidden or a job is running.
  if (overlay_->Marks().empty() || p_.jobs.Running()) return -1;
  const ui::ImageView* image = image_;
  int found = -1;
  double nearest = 7;  // view pixels: a little more than the ring
  for (size_t k = 0; k < set_.crossings.size(); ++k) {
    const QPointF at = ui::ViewPosition({set_.crossings[k].x, set_.crossings[k].y}, image->HPos(),
                                        image->VPos(), image->Zoom());
    // The half pixel aims at the centre of the pixel under the mouse: a ring at view (100.5,
    // 200.5) clicked at (100, 200) is 0 away.
    const double d = std::hypot(at.x() - viewPos.x() - 0.5, at.y() - viewPos.y() - 0.5);
    // The nearest ring closer than 7 wins; when none is that close, the result is -1.
    if (d < nearest) found = int(k), nearest = d;
  }
  return found;
}

void GridCrossingsTool::Move(int k, catalogue::PixelPoint to) {
  // Moving a crossing refits the whole set; a failed fit keeps the new position and marks the fit
  // as not fitted.
  set_.crossings[size_t(k)].x = to.x, set_.crossings[size_t(k)].y = to.y;
  std::string error;
  if (!FitCrossings(set_, error)) set_.fit = "not fitted: " + error;
  ShowCrossings();
}

bool GridCrossingsTool::ViewEvent(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick)
    return false;
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  const ui::ImageView* image = image_;
  switch (type) {
    case QEvent::MouseButtonPress:
      // Only a left press on a ring starts a drag; any other press clears it.
      dragged_ = mouse->button() == Qt::LeftButton ? RingAt(mouse->pos()) : -1;
      return false;  // the view still takes the press: a double click on a ring places a point
    case QEvent::MouseMove: {
      if (dragged_ < 0 || !(mouse->buttons() & Qt::LeftButton)) return false;
      // While dragging, only the overlay's mark moves; set_ changes on release.
      std::vector<ui::CrossingMark> marks = overlay_->Marks();
      if (size_t(dragged_) < marks.size()) marks[size_t(dragged_)].at = image->PicturePoint(mouse->pos());
      overlay_->ShowMarks(std::move(marks));
      return true;  // the ring moves, not the picture
    }
    case QEvent::MouseButtonRelease: {
      if (dragged_ < 0) return false;
      // The drag ends here, whatever follows.
      const int k = std::exchange(dragged_, -1);
      catalogue::PixelPoint to = image->PicturePoint(mouse->pos());
      // With Shift, the ring snaps to the crossing nearest the drop point; without one, it stays
      // where it was dropped.
      if (mouse->modifiers() & Qt::ShiftModifier) to = CrossingAt(to).value_or(to);
      // Only an index still inside the set is moved.
      if (k < int(set_.crossings.size())) Run([&] { Move(k, to); });
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      // Only a left-button double click with Shift snaps the point to a crossing.
      if (mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ShiftModifier)) return false;
      bool placed = false;
      Run([&] { placed = PlaceOnCrossing(mouse->pos()); });
      return placed;  // else the double click places the point on the pixel's centre, as without Shift
    }
    default:
      return false;
  }
}

}  // namespace karovel::app
