// Reading map files (data/maps/<name>.json, format in docs/map-format.md) and building a scene's
// static world from them. Bad files never throw: the result names the file and the field.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/map/map_data.h"
#include "platform/result.h"

namespace engine {
class Scene;
class GameObject;
}  // namespace engine

namespace map {

struct MapError {
  std::string file;
  std::string field;  // JSON path such as "boxes[2].size"; empty for whole-file faults
  std::string message;
  // "<file>: <field>: <message>".
  std::string text() const;
};

// A map, a built scene, or the fault that stopped it.
template <class T>
using Result = vx::Result<T, MapError>;

Result<MapData> LoadMapFile(const std::filesystem::path& file);
Result<MapData> ParseMap(std::string_view json, const std::filesystem::path& file);
// data/maps/<name>.json of the current device's data folder.
std::filesystem::path MapPath(std::string_view name);

struct BuildOptions {
  bool buildNavMesh = true;
  // Keep the navigation mesh in "<map>.navcache" next to the map file.
  bool useNavCache = true;
};

// Creates the map's static objects in `scene` (one object per box, ramp and mesh, tagged with its
// surface, on its layer, under a root named after the map) and its navigation mesh. Returns the
// root, or an error when the navigation mesh cannot be built.
Result<engine::GameObject*> BuildScene(engine::Scene& scene, const MapData& map, const BuildOptions& options = {});

}  // namespace map
