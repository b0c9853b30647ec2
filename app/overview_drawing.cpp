/*
 * Builds the Overview Maps picture. It refuses with a warning unless FirstUncalibratedRow returns
 * 0. Otherwise it collects each map's bounds, face and name in catalogue order, so the three lists
 * stay index-aligned. It then lays them out for the view's size and draws them in the view's font.
 */
#include "app/overview_drawing.h"

namespace karovel::app {

std::optional<std::pair<ui::OverviewGeometry, QImage>> OverviewOfMaps(
    const catalogue::MapCatalogue& catalogue, const ui::ImageView& image, MessageSink& messages) {
  if (catalogue::FirstUncalibratedRow(catalogue) != 0) {
    messages.Show(catalogue::AllMapsCalibratedMessage, "Warning");
    return std::nullopt;
  }
  std::vector<ui::OverviewBounds> maps;
  std::vector<std::string> names;
  std::vector<ui::OverviewFace> faces;
  for (int i = 0; i < catalogue.mapCount; ++i) {
    maps.push_back(ui::MapBounds(catalogue.entries[size_t(i)]));
    faces.push_back(ui::MapFace(catalogue.entries[size_t(i)]));
    names.push_back(catalogue.Name(i));
  }
  std::string refusal;
  const auto geometry = ui::LayOutOverview(maps, image.width(), image.height(), &refusal);
  // When no layout is returned, the text LayOutOverview put in refusal is the warning shown.
  if (!geometry) {
    messages.Show(refusal, "Warning");
    return std::nullopt;
  }
  return std::make_pair(*geometry, ui::DrawOverview(*geometry, maps, names, image.font(), faces));
}

}  // namespace karovel::app
