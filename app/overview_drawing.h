#pragma once
// Overview Maps' drawing of all maps, laid out for the view.
#include <QImage>
#include <optional>
#include <utility>

#include "base/message_sink.h"
#include "catalogue/map_catalogue.h"
#include "ui/image_view.h"
#include "ui/overview_render.h"

namespace karovel::app {

// The drawing of all maps for a view of image's size, or nothing with a warning: a map not calibrated
// (the grid's "R" cells decide, not the maps' flags), or maps too far apart to draw.
std::optional<std::pair<ui::OverviewGeometry, QImage>> OverviewOfMaps(
    const catalogue::MapCatalogue& catalogue, const ui::ImageView& image, MessageSink& messages);

}  // namespace karovel::app
