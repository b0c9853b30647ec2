// File > Map's georeferencing commands (GDAL builds only): the questions and dialogs asked here, the
// work done by app/georef_workflow.
#include "app/tform1.h"
#ifdef KAROVEL_HAS_GDAL
#include <QDir>
#include <optional>

#include "app/georef_workflow.h"
#include "app/grid_crossings.h"
#include "app/grid_position_ask.h"
#include "app/system_names.h"
#include "app/user_settings.h"
#include "georef/affine_fit.h"
#include "georef/coordinate_system.h"
#include "georef/warp_map.h"
#endif

namespace karovel::app {

namespace {

#ifdef KAROVEL_HAS_GDAL
// Settings keys for the last system chosen in the warp question and in Grid Coordinates; each is
// written right after a choice and read at wiring, so the next run offers it again.
constexpr const char* LastSystemKey = "systems/warp";
constexpr const char* LastGridSystemKey = "systems/grid";

#endif

}  // namespace

// With GDAL, connects the georeferencing actions, creates the system, band and transform questions
// the warp and imports ask, and restores the last systems chosen; without it, connects nothing.
void TForm1::WireGeorefCommands() {
#ifdef KAROVEL_HAS_GDAL
  connect(menu.WarpNorthUp1, &QAction::triggered, this, WaitingCommandSlot([this] { WarpSelectedMap(); }));
  connect(menu.ImportGeoreferenced1, &QAction::triggered, this,
          WaitingCommandSlot([this] { importer->AskGeoreferenced(OpenDialog1); }));
  connect(menu.GridCoordinates1, &QAction::triggered, this, WaitingCommandSlot([this] {
            // The point being filled is the current point of the selected map; with no such point
            // the command stops at an error.
            catalogue::ReferencePoint* p = points->CurrentReferencePoint();
            if (!p)
              return messages.Show("Grid coordinates fill a point of a map: select a map first", "Error");
            // The systems offered start from the last one chosen here; an empty answer means the
            // user cancelled, and nothing changes.
            const auto typed =
                AskGridPosition(this, GridSystems(document.catalogue, *p, state.lastGridSystem), messages);
            if (!typed) return;
            state.lastGridSystem = typed->choice;
            WriteUserSetting(LastGridSystemKey, state.lastGridSystem);
            const int map = document.catalogue.selectedMap;
            // Only a choice that names a system becomes the map's system; any other choice leaves
            // the map's system as it was.
            if (!ui::SystemOfChoice(typed->choice).empty()) document.SetSystem(map, typed->choice);
            p->latitude = typed->lat, p->longitude = typed->lon;
            p->latitudeSixtyTyped = p->longitudeSixtyTyped = false;
            points->ShowPointQuietly(map, points->CurrentPoint());
          }));
  // Find Grid Crossings after Grid Coordinates: the command and its state live in app/grid_crossings.h.
  auto* crossings = new GridCrossingsTool(
      {document, messages, *points, *view, OpenDialog1, SaveDialog1, this, *jobs,
       [this](ui::JobRunner::Work work, ui::JobRunner::Done done) { jobs->Queue(work, done); },
       [this](const ui::JobEnd& end, const std::string& line) { return EndJob(end, line); }},
      this);
  menu.I1->insertAction(menu.ReferencePoints1, crossings->FindAction());
  connect(crossings->FindAction(), &QAction::triggered, this,
          WaitingCommandSlot([crossings] { crossings->Find(); }));
  // Each question is owned by its questions.own member and used through the plain pointer beside
  // it, as the unsaved question is in the constructor.
  auto question = std::make_unique<ui::QtSystemQuestion>(this);
  question->search = DatabaseSystemSearch();
  questions.ownSystem = std::move(question);
  questions.systemQuestion = questions.ownSystem.get();
  questions.ownBand = std::make_unique<ui::QtBandQuestion>(this);
  questions.bandQuestion = questions.ownBand.get();
  questions.ownTransform = std::make_unique<ui::QtChoiceQuestion>(this);
  questions.transformQuestion = questions.ownTransform.get();
  // Built anew at each import, so an import gets the questions made here and state.lastBands as
  // they are then; the north-up target is asked through the save dialog, starting at the home
  // folder.
  importer->asks = [this] {
    return ImportAsks{*questions.transformQuestion, *questions.bandQuestion, state.lastBands,
                      [this](const std::string& target) {
                        return ChooseNorthUpTarget(SaveDialog1, target, QDir::homePath().toStdString());
                      }};
  };
  // The systems last chosen are offered again in the next run.
  state.lastSystemChoice = ReadUserSetting(LastSystemKey);
  state.lastGridSystem = ReadUserSetting(LastGridSystemKey);
#endif
}

#ifdef KAROVEL_HAS_GDAL
void TForm1::WarpSelectedMap() {
  mapList->EndRename();
  const int row = mapList->Row();
  // Rows count from 1: the catalogue's points and entries are indexed row - 1, and a row with no
  // map does nothing.
  if (!document.catalogue.HasMap(row)) return;
  // A map the warp refuses for its points is refused without the question.
  const auto& points = document.catalogue.points[size_t(row - 1)];
  georef::WarpSettings settings;
  if (georef::ActivePointCount(points) >= georef::MinWarpPoints) {
    // The map's own system first, else the last one chosen.
    const std::string system = document.catalogue.entries[size_t(row - 1)].system;
    const std::optional<std::string> choice = questions.systemQuestion->Ask(
        ui::SystemChoices(system.empty() ? state.lastSystemChoice : system, PointsUtmZone(points)),
        ReadableSystemCheck(document.catalogue.Name(row - 1), messages));
    if (!choice) return;
    state.lastSystemChoice = *choice;
    WriteUserSetting(LastSystemKey, state.lastSystemChoice);
    settings.crs = ui::SystemOfChoice(*choice);
    // The map keeps the whole choice as its system, or none when the choice names no system.
    document.SetSystem(row - 1, settings.crs.empty() ? std::string() : *choice);
  }
  const auto job = PlanWarp(
      document.catalogue, row - 1, settings,
      [this](const std::string& target) {
        return ChooseNorthUpTarget(SaveDialog1, target, QDir::homePath().toStdString());
      },
      messages);
  if (!job) return;
  // The map count at queue time goes to TakeWarped with the result.
  const int mapsBefore = document.catalogue.mapCount;
  jobs->Queue([job](Progress& p) { WarpOnWorker(*job, p); },
              [this, job, row, mapsBefore](const ui::JobEnd& end) {
                // The worker's collected messages are shown first, whether or not the job
                // completed.
                job->messages.ShowOn(messages);
                // The result is taken only when the job completed, warped the map, and the row
                // still holds a map.
                if (!EndJob(end, WarpCancelledLine) || !job->warped || !document.catalogue.HasMap(row))
                  return;
                document.TakeWarped(row - 1, job->catalogue, mapsBefore);
                // The map now shows its north-up picture.
                mapList->ShowRow(row);
              });
}

#endif

}  // namespace karovel::app
