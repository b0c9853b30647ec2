// File > Map's georeferencing commands (GDAL builds only).
#include "app/tform1.h"
#ifdef KAROVEL_HAS_GDAL
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/georef_workflow.h"
#include "app/grid_coordinates_dialog.h"
#include "app/system_names.h"
#include "app/user_settings.h"
#include "base/file_io.h"
#include "georef/affine_fit.h"
#include "georef/coordinate_system.h"
#include "georef/import_georeferenced.h"
#include "georef/warp_map.h"
#endif

namespace karovel::app {

namespace {

#ifdef KAROVEL_HAS_GDAL
constexpr const char* LastSystemKey = "systems/warp";
constexpr const char* LastGridSystemKey = "systems/grid";

bool FolderWritable(const std::string& path) {
  const std::string folder = FolderPart(path);
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// The file a warp writes, asked on the window's thread before its job starts: the north-up picture's
// own name, unless it exists (the save dialog asks whether to replace it, or takes another name) or its
// folder takes no new file (the save dialog, starting in the user's home); "" when the user declined.
std::string ChooseNorthUpTarget(ui::FileDialog& dialog, const std::string& target) {
  const bool writable = FolderWritable(target);
  if (writable && !FileExists(target)) return target;
  dialog.filter = GeoTiffFilter;
  dialog.defaultExtension = GeoTiffDefaultExtension;
  dialog.fileName = writable ? target : FileNamePart(target);
  dialog.initialDir = writable ? FolderPart(target) : QDir::homePath().toStdString();
  if (!dialog.Execute()) return std::string();
  return ui::WithSaveExtension(dialog.fileName, dialog.defaultExtension);
}

// Typed in either decimal separator; nothing for any other text.
std::optional<double> TypedNumber(const QString& text) {
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

#endif

}  // namespace

void TForm1::CreateGeorefCommands() {
#ifdef KAROVEL_HAS_GDAL
  WarpNorthUp1 = new QAction(QStringLiteral("&Warp Selected Map North-Up"), this);
  WarpNorthUp1->setObjectName(QStringLiteral("WarpNorthUp1"));
  ImportGeoreferenced1 = new QAction(QStringLiteral("Import &Georeferenced Image(s)"), this);
  ImportGeoreferenced1->setObjectName(QStringLiteral("ImportGeoreferenced1"));
  GridCoordinates1 = new QAction(QStringLiteral("Grid &Coordinates..."), this);
  GridCoordinates1->setObjectName(QStringLiteral("GridCoordinates1"));
  I1->addAction(WarpNorthUp1);
  I1->addAction(ImportGeoreferenced1);
  I1->addAction(GridCoordinates1);
  connect(WarpNorthUp1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::WarpNorthUp1Click));
  connect(ImportGeoreferenced1, &QAction::triggered, this,
          WaitingCommandSlot(&TForm1::ImportGeoreferenced1Click));
  connect(GridCoordinates1, &QAction::triggered, this, WaitingCommandSlot(&TForm1::GridCoordinates1Click));
  auto question = std::make_unique<ui::QtSystemQuestion>(this);
  question->search = DatabaseSystemSearch();
  ownSystemQuestion_ = std::move(question);
  systemQuestion = ownSystemQuestion_.get();
  ownBandQuestion_ = std::make_unique<ui::QtBandQuestion>(this);
  bandQuestion = ownBandQuestion_.get();
  ownTransformQuestion = std::make_unique<ui::QtChoiceQuestion>(this);
  transformQuestion = ownTransformQuestion.get();
  importer->asks = [this] {
    return ImportAsks{*transformQuestion, *bandQuestion, lastBands,
                      [this](const std::string& target) { return ChooseNorthUpTarget(SaveDialog1, target); }};
  };
  // The systems last chosen are offered again in the next run.
  lastSystemChoice = ReadUserSetting(LastSystemKey);
  lastGridSystem = ReadUserSetting(LastGridSystemKey);
#endif
}

#ifdef KAROVEL_HAS_GDAL
void TForm1::WarpNorthUp1Click() {
  mapList->EndRename();
  const int row = mapList->Row();
  if (!document.catalogue.HasMap(row)) return;
  // A map the warp refuses for its points is refused without the question.
  const auto& points = document.catalogue.points[size_t(row - 1)];
  georef::WarpSettings settings;
  if (georef::ActivePointCount(points) >= georef::MinWarpPoints) {
    // The map's own system first, else the last one chosen.
    const std::string system = document.catalogue.entries[size_t(row - 1)].system;
    const std::optional<std::string> choice = systemQuestion->Ask(
        ui::SystemChoices(system.empty() ? lastSystemChoice : system, PointsUtmZone(points)),
        ReadableSystemCheck(document.catalogue.Name(row - 1), messages));
    if (!choice) return;
    lastSystemChoice = *choice;
    WriteUserSetting(LastSystemKey, lastSystemChoice);
    settings.crs = ui::SystemOfChoice(*choice);
    document.SetSystem(row - 1, settings.crs.empty() ? std::string() : *choice);
  }
  const auto job = PlanWarp(
      document.catalogue, row - 1, settings,
      [this](const std::string& target) { return ChooseNorthUpTarget(SaveDialog1, target); }, messages);
  if (!job) return;
  const int mapsBefore = document.catalogue.mapCount;
  jobs->Queue([job](Progress& p) { WarpOnWorker(*job, p); },
              [this, job, row, mapsBefore](const ui::JobEnd& end) {
                job->messages.ShowOn(messages);
                if (!EndJob(end, WarpCancelledLine) || !job->warped || !document.catalogue.HasMap(row))
                  return;
                document.TakeWarped(row - 1, job->catalogue, mapsBefore);
                // The map now shows its north-up picture.
                mapList->ShowRow(row);
              });
}

void TForm1::ImportGeoreferenced1Click() {
  mapList->EndRename();
  OpenDialog1.filter = georef::GeoreferencedFileFilter();
  const auto importing = mapList->HoldLoads();
  if (!OpenDialog1.Execute()) return;
  importer->ImportGeoreferenced(OpenDialog1.files);
}

void TForm1::GridCoordinates1Click() {
  catalogue::ReferencePoint* p = points->CurrentReferencePoint();
  if (!p) {
    messages.Show("Grid coordinates fill a point of a map: select a map first", "Error");
    return;
  }
  const std::string utm =
      (p->latitude != 0 || p->longitude != 0)
          ? georef::UtmZoneCode(p->longitude, p->latitude)
          : PointsUtmZone(document.catalogue.points[size_t(document.catalogue.selectedMap)]);
  // The map's own system first (when it is one other than latitude/longitude), the last one used next.
  const std::string mapSystem = document.catalogue.entries[size_t(document.catalogue.selectedMap)].system;
  std::vector<std::string> systems;
  for (const std::string& s : {mapSystem, lastGridSystem, ui::UtmChoice(utm)})
    if (!s.empty() && std::find(systems.begin(), systems.end(), s) == systems.end()) systems.push_back(s);
  GridCoordinatesDialog dialog(this, systems);
  // What cannot be read is said, and the dialog opens again with what was typed.
  std::string choice, error;
  double lon = 0, lat = 0;
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return;
    choice = dialog.system->currentText().trimmed().toStdString();
    const std::optional<double> easting = TypedNumber(dialog.easting->text());
    const std::optional<double> northing = TypedNumber(dialog.northing->text());
    if (!easting || !northing)
      messages.Show("Grid coordinates: the easting and the northing must be numbers (as 512000 and 5371500)",
                    "Error");
    else if (!georef::GridToLonLat(ui::SystemOfChoice(choice), *easting, *northing, lon, lat, error))
      messages.Show("Grid coordinates: " + error, "Error");
    else
      break;
  }
  lastGridSystem = choice;
  WriteUserSetting(LastGridSystemKey, lastGridSystem);
  if (!ui::SystemOfChoice(choice).empty()) document.SetSystem(document.catalogue.selectedMap, choice);
  p->latitude = lat, p->longitude = lon;
  p->latitudeSixtyTyped = p->longitudeSixtyTyped = false;
  points->ShowPointQuietly(document.catalogue.selectedMap, points->CurrentPoint());
}
#endif

}  // namespace karovel::app
