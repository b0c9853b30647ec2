// The overview drawing of all maps.
#include "app/tform1.h"
#include "ui/overview_render.h"

namespace karovel::app {

void TForm1::Overview1Click() {
  mapList->CommitRename();
  // The grid's "R" cells decide, not the maps' flags.
  if (catalogue::FirstUncalibratedRow(document.catalogue) != 0) {
    messages.Show(catalogue::AllMapsCalibratedMessage, "Warning");
    return;
  }
  std::vector<ui::OverviewBounds> maps;
  std::vector<std::string> names;
  std::vector<ui::OverviewFace> faces;
  for (int i = 0; i < document.catalogue.mapCount; ++i) {
    maps.push_back(ui::MapBounds(document.catalogue.entries[size_t(i)]));
    faces.push_back(ui::MapFace(document.catalogue.entries[size_t(i)]));
    names.push_back(document.catalogue.Name(i));
  }
  std::string refusal;
  ui::ImageView* image = view->Widgets().Image1;
  const auto geometry = ui::LayOutOverview(maps, image->width(), image->height(), &refusal);
  if (!geometry) {
    messages.Show(refusal, "Warning");
    return;
  }
  // The press that ends the overview shows the map by selecting its row again; a rename left in
  // progress would take that press for itself and leave the drawing on screen.
  mapList->EndRename();
  ClearMapDisplay();
  view->ShowOverview(*geometry, ui::DrawOverview(*geometry, maps, names, image->font(), faces));
}

}  // namespace karovel::app
