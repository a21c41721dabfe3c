// Reading the map format with field-by-field checks. Every fault is reported with the JSON path of
// the field; the first fault stops the read.
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/device.h"
#include "platform/map/map_loader.h"
#include "platform/physics/layers.h"

namespace map {

using engine::Vector3;
using nlohmann::json;

std::string MapError::text() const {
  std::string out = file;
  // Whole-file faults have no field, so their text has two parts: "a.json: cannot open the map
  // file". A field fault reads "a.json: geometry.boxes[2].size: missing".
  if (!field.empty()) out += ": " + field;
  return out + ": " + message;
}

namespace {

// Walks the document keeping the path of the field being read; remembers the first fault.
class Reader {
 public:
  // Keeps a reference, so the caller's error must outlive the reader. Only its field and message
  // are filled here; the file name is the caller's to set.
  explicit Reader(MapError& error) : error_(error) {}
  bool failed() const { return failed_; }

  // Returns false in every case, so a check can end with `return Fail(...)` or `condition ||
  // Fail(...)`. A later call leaves the first fault as it is.
  bool Fail(const std::string& path, std::string message) {
    if (!failed_) {
      failed_ = true;
      error_.field = path;
      error_.message = std::move(message);
    }
    return false;
  }

  // A finite number.
  bool Number(const json& j, const std::string& path, float& out) {
    if (!j.is_number()) return Fail(path, "expected a number");
    const double v = j.get<double>();
    // Tested as a double, before narrowing to float, and `out` keeps its old value when the test
    // fails.
    if (!std::isfinite(v) || std::fabs(v) > 1e7) return Fail(path, "number out of range");
    out = static_cast<float>(v);
    return true;
  }
  bool Positive(const json& j, const std::string& path, float& out) {
    if (!Number(j, path, out)) return false;
    // Tests the narrowed float, so a number too small for a float, such as 1e-50, has become 0 and
    // is refused. By then `out` has been overwritten, which does not matter because ParseMap
    // discards the map after a fault.
    return out > 0 || Fail(path, "must be greater than zero");
  }
  bool NonNegative(const json& j, const std::string& path, float& out) {
    if (!Number(j, path, out)) return false;
    return out >= 0 || Fail(path, "must not be negative");
  }
  bool Integer(const json& j, const std::string& path, int& out) {
    // A number written with a fraction is refused even when it is whole, such as 3.0.
    if (!j.is_number_integer()) return Fail(path, "expected a whole number");
    const auto v = j.get<long long>();
    // Compared as long long because a value such as 3000000000 would not fit the int it is going
    // to.
    if (v < -1000000000LL || v > 1000000000LL) return Fail(path, "number out of range");
    out = static_cast<int>(v);
    return true;
  }
  bool Vec(const json& j, const std::string& path, Vector3& out) {
    if (!j.is_array() || j.size() != 3) return Fail(path, "expected [x, y, z]");
    // The first bad component stops the chain and is the one named: [1, "a", 3] at "position" is
    // reported as "position[1]".
    return Number(j[0], path + "[0]", out.x) && Number(j[1], path + "[1]", out.y) && Number(j[2], path + "[2]", out.z);
  }
  bool Size(const json& j, const std::string& path, Vector3& out) {
    if (!Vec(j, path, out)) return false;
    return (out.x > 0 && out.y > 0 && out.z > 0) || Fail(path, "every extent must be greater than zero");
  }
  bool Text(const json& j, const std::string& path, std::string& out) {
    if (!j.is_string()) return Fail(path, "expected a string");
    out = j.get<std::string>();
    return true;
  }
  bool OneOf(const json& j, const std::string& path, std::string& out, std::initializer_list<const char*> allowed) {
    if (!Text(j, path, out)) return false;
    // Collected while comparing, so the list is complete exactly when nothing matched and the
    // message needs it: must be one of "health", "ammo".
    std::string list;
    for (const char* a : allowed) {
      if (out == a) return true;
      list += std::string(list.empty() ? "" : ", ") + "\"" + a + "\"";
    }
    return Fail(path, "must be one of " + list);
  }

  // The member `key` of `object`: required fields fail when missing; optional ones return null.
  const json* Field(const json& object, const std::string& path, const char* key, bool required) {
    // A parent that is not an object is a fault even when the member is optional, and is reported
    // at the parent's own path. Null can therefore mean absent or faulty; only failed() tells the
    // two apart.
    if (!object.is_object()) {
      Fail(path, "expected an object");
      return nullptr;
    }
    auto it = object.find(key);
    if (it == object.end()) {
      if (required) Fail(Join(path, key), "missing");
      return nullptr;
    }
    // Points into the parsed document, so it is valid only while that document lives.
    return &*it;
  }
  // An empty path stands for the top level, which gives "name" instead of ".name"; deeper down
  // "geometry" and "boxes" give "geometry.boxes".
  static std::string Join(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }
  static std::string Index(const std::string& path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

  template <class Read>
  bool Required(const json& object, const std::string& path, const char* key, Read&& read) {
    // When this is null, Field has already recorded the fault, so false is enough.
    const json* f = Field(object, path, key, true);
    return f && read(*f, Join(path, key));
  }
  template <class Read>
  bool Optional(const json& object, const std::string& path, const char* key, Read&& read) {
    // ReadDocument calls its sections one after another without looking at the results; this test
    // turns those after a fault into no-ops.
    if (failed_) return false;
    const json* f = Field(object, path, key, false);
    // An absent member counts as success and leaves the target untouched, which is how the
    // defaults in the record types take effect.
    return !f || read(*f, Join(path, key));
  }
  // Each element of an optional array member.
  template <class T, class Read>
  bool List(const json& object, const std::string& path, const char* key, std::vector<T>& out, Read&& read) {
    if (failed_) return false;
    const json* f = Field(object, path, key, false);
    if (!f) return true;
    const std::string here = Join(path, key);
    if (!f->is_array()) return Fail(here, "expected a list");
    for (std::size_t i = 0; i < f->size(); ++i) {
      // A fresh item for each element, so an optional field missing in one does not inherit the
      // value of the element before. It is appended only once it has been read completely.
      T item{};
      if (!read((*f)[i], Index(here, i), item)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }

 private:
  MapError& error_;
  bool failed_ = false;
};

bool ReadPose(Reader& r, const json& j, const std::string& path, Pose& pose) {
  // The helpers from here on chain their reads with &&, so the first false ends the record and the
  // fields after it are not read.
  return r.Required(j, path, "position", [&](const json& v, const std::string& p) { return r.Vec(v, p, pose.position); }) &&
         r.Optional(j, path, "rotation", [&](const json& v, const std::string& p) { return r.Vec(v, p, pose.rotation); });
}

bool ReadZone(Reader& r, const json& j, const std::string& path, Zone& zone) {
  // The size is read from the same object as the position and rotation; a zone has no nested pose
  // in the file.
  return ReadPose(r, j, path, zone.pose) &&
         r.Required(j, path, "size", [&](const json& v, const std::string& p) { return r.Size(v, p, zone.size); });
}

bool ReadSurfaceAndLayer(Reader& r, const json& j, const std::string& path, std::string& surface, int& layer) {
  return r.Optional(j, path, "surface",
                    [&](const json& v, const std::string& p) {
                      // Repeats the names of kSurfaces in map_data.h: a surface added there is
                      // refused here until it is added to this list too.
                      return r.OneOf(v, p, surface, {"Wood", "Concrete", "Metal", "Dirt", "Water"});
                    }) &&
         r.Optional(j, path, "layer", [&](const json& v, const std::string& p) {
           // A layer is given by name or by number. A negative answer from NameToLayer is taken as
           // an unknown name; a number must lie from 0 up to, but not including, kLayerCount.
           if (v.is_string()) {
             layer = physics::LayerMask::NameToLayer(v.get<std::string>());
             return layer >= 0 || r.Fail(p, "unknown layer \"" + v.get<std::string>() + "\"");
           }
           if (!r.Integer(v, p, layer)) return false;
           // The bound in the message is fixed text and has to be changed along with kLayerCount.
           return (layer >= 0 && layer < physics::kLayerCount) || r.Fail(p, "layer must be 0 to 31");
         });
}

bool ReadName(Reader& r, const json& j, const std::string& path, std::string& name) {
  // A missing name stays empty, and BuildScene then names the object by kind and index, such as
  // "box0".
  return r.Optional(j, path, "name", [&](const json& v, const std::string& p) { return r.Text(v, p, name); });
}

bool ReadSpawn(Reader& r, const json& j, const std::string& path, SpawnPoint& s) {
  return ReadPose(r, j, path, s.pose) &&
         r.Optional(j, path, "scatterRadius",
                    [&](const json& v, const std::string& p) { return r.NonNegative(v, p, s.scatterRadius); });
}

bool ReadSeat(Reader& r, const json& j, const std::string& path, Seat& seat) {
  return r.Required(j, path, "position", [&](const json& v, const std::string& p) { return r.Vec(v, p, seat.position); }) &&
         r.Required(j, path, "exitPoint", [&](const json& v, const std::string& p) { return r.Vec(v, p, seat.exitPoint); });
}

// Fills the map section by section in a fixed order, which decides the fault reported when a file
// has several. Keys that are not asked for are ignored.
void ReadDocument(Reader& r, const json& doc, MapData& map) {
  const std::string root;
  if (!doc.is_object()) {
    r.Fail("", "expected an object at the top level");
    return;
  }
  r.Required(doc, root, "name", [&](const json& v, const std::string& p) {
    // BuildScene names the root object after this, so an empty string is refused as well as a
    // missing one.
    return r.Text(v, p, map.name) && (!map.name.empty() || r.Fail(p, "must not be empty"));
  });

  // Field does not look at an earlier fault itself, unlike Optional and List, so it is asked for
  // here. The pointer is needed below, hence the early return.
  const json* geometry = r.failed() ? nullptr : r.Field(doc, root, "geometry", true);
  if (!geometry) return;
  const std::string g = "geometry";
  r.List(*geometry, g, "boxes", map.boxes, [&](const json& j, const std::string& p, Box& b) {
    return ReadName(r, j, p, b.name) && ReadPose(r, j, p, b.pose) &&
           r.Required(j, p, "size", [&](const json& v, const std::string& q) { return r.Size(v, q, b.size); }) &&
           ReadSurfaceAndLayer(r, j, p, b.surface, b.layer);
  });
  r.List(*geometry, g, "ramps", map.ramps, [&](const json& j, const std::string& p, Ramp& b) {
    return ReadName(r, j, p, b.name) && ReadPose(r, j, p, b.pose) &&
           r.Required(j, p, "size", [&](const json& v, const std::string& q) { return r.Size(v, q, b.size); }) &&
           ReadSurfaceAndLayer(r, j, p, b.surface, b.layer);
  });
  r.List(*geometry, g, "meshes", map.meshes, [&](const json& j, const std::string& p, Mesh& m) {
    if (!(ReadName(r, j, p, m.name) && ReadPose(r, j, p, m.pose) && ReadSurfaceAndLayer(r, j, p, m.surface, m.layer)))
      return false;
    // Vertices come before triangles because the index check below uses their count; in the other
    // order every index would be refused.
    if (!r.List(j, p, "vertices", m.vertices,
                [&](const json& v, const std::string& q, Vector3& out) { return r.Vec(v, q, out); }))
      return false;
    if (!r.List(j, p, "triangles", m.indices, [&](const json& v, const std::string& q, int& out) {
          if (!r.Integer(v, q, out)) return false;
          // With four vertices, 0 to 3 are accepted and 4 is refused. The consumers of the mesh
          // can then index the vertices without checking.
          return (out >= 0 && out < static_cast<int>(m.vertices.size())) || r.Fail(q, "no such vertex");
        }))
      return false;
    // An absent triangle list passes List as an empty one, so it is caught here, as is a count
    // such as 7 that leaves an incomplete triangle.
    if (m.indices.empty() || m.indices.size() % 3 != 0)
      return r.Fail(Reader::Join(p, "triangles"), "expected a non-empty list of index triples");
    return true;
  });
  // Each of the three lists is optional, so an empty geometry object gets this far without a
  // fault.
  if (!r.failed() && map.boxes.empty() && map.ramps.empty() && map.meshes.empty())
    r.Fail(g, "a map needs at least one box, ramp or mesh");

  r.Optional(doc, root, "navigation", [&](const json& j, const std::string& p) {
    nav::BuildSettings& s = map.navigation;
    // Answers true for an absent key, so the chain goes on and that setting keeps its default from
    // nav::BuildSettings.
    auto positive = [&](const char* key, float& out) {
      return r.Optional(j, p, key, [&](const json& v, const std::string& q) { return r.Positive(v, q, out); });
    };
    return positive("cellSize", s.cellSize) && positive("cellHeight", s.cellHeight) &&
           positive("agentHeight", s.agentHeight) && positive("agentRadius", s.agentRadius) &&
           positive("agentMaxClimb", s.agentMaxClimb) && positive("agentMaxSlope", s.agentMaxSlope);
  });

  r.Optional(doc, root, "spawns", [&](const json& j, const std::string& p) {
    if (!j.is_object()) return r.Fail(p, "expected an object");
    for (const char* team : {"Delta", "Recon"}) {
      TeamSpawns spawns{team, {}};
      if (!r.List(j, p, team, spawns.points, [&](const json& v, const std::string& q, SpawnPoint& s) {
            return ReadSpawn(r, v, q, s);
          }))
        return false;
      // A team with no points gets no entry, so SpawnsOf returns null for it whether its list was
      // empty or absent.
      if (!spawns.points.empty()) map.teamSpawns.push_back(std::move(spawns));
    }
    return r.List(j, p, "neutral", map.neutralSpawns,
                  [&](const json& v, const std::string& q, SpawnPoint& s) { return ReadSpawn(r, v, q, s); });
  });
  r.List(doc, root, "flags", map.flags, [&](const json& j, const std::string& p, Flag& f) {
    return r.Required(j, p, "team", [&](const json& v, const std::string& q) { return r.OneOf(v, q, f.team, {"Delta", "Recon"}); }) &&
           ReadPose(r, j, p, f.pose) &&
           r.Required(j, p, "captureZone", [&](const json& v, const std::string& q) { return ReadZone(r, v, q, f.captureZone); });
  });
  r.List(doc, root, "kits", map.kits, [&](const json& j, const std::string& p, Kit& k) {
    return r.Required(j, p, "type", [&](const json& v, const std::string& q) { return r.OneOf(v, q, k.type, {"health", "ammo"}); }) &&
           ReadPose(r, j, p, k.pose) &&
           r.Optional(j, p, "returnTime", [&](const json& v, const std::string& q) { return r.NonNegative(v, q, k.returnTime); });
  });
  r.List(doc, root, "ladders", map.ladders, [&](const json& j, const std::string& p, Ladder& l) {
    if (!ReadName(r, j, p, l.name)) return false;
    if (!r.Required(j, p, "points", [&](const json& v, const std::string& q) {
          // The exact count is checked first because l.points is a fixed array of three, filled by
          // position: bottom, middle, top.
          if (!v.is_array() || v.size() != 3) return r.Fail(q, "expected three points: bottom, middle, top");
          for (std::size_t i = 0; i < 3; ++i)
            if (!r.Vec(v[i], Reader::Index(q, i), l.points[i])) return false;
          return true;
        }))
      return false;
    return r.Required(j, p, "bottomTrigger", [&](const json& v, const std::string& q) { return ReadZone(r, v, q, l.bottomTrigger); }) &&
           r.Required(j, p, "topTrigger", [&](const json& v, const std::string& q) { return ReadZone(r, v, q, l.topTrigger); });
  });
  r.List(doc, root, "jumpPads", map.jumpPads, [&](const json& j, const std::string& p, JumpPad& pad) {
    // The zone's fields sit directly in the pad's object, so faults read "jumpPads[0].size"; a
    // flag's zone is nested under "captureZone".
    return ReadZone(r, j, p, pad.zone) &&
           r.Optional(j, p, "force", [&](const json& v, const std::string& q) { return r.Positive(v, q, pad.force); });
  });
  r.List(doc, root, "deathZones", map.deathZones,
         [&](const json& j, const std::string& p, DeathZone& z) { return ReadZone(r, j, p, z.zone); });
  r.List(doc, root, "vehicles", map.vehicles, [&](const json& j, const std::string& p, VehiclePlacement& v) {
    // Any string passes here: the type is not compared with a list of known vehicles.
    return r.Required(j, p, "type", [&](const json& x, const std::string& q) { return r.Text(x, q, v.type); }) &&
           ReadPose(r, j, p, v.pose) &&
           r.Required(j, p, "driver", [&](const json& x, const std::string& q) { return ReadSeat(r, x, q, v.driver); }) &&
           r.List(j, p, "passengers", v.passengers,
                  [&](const json& x, const std::string& q, Seat& s) { return ReadSeat(r, x, q, s); });
  });
  r.List(doc, root, "coverPoints", map.coverPoints, [&](const json& j, const std::string& p, CoverPoint& c) {
    // Each element is a bare [x, y, z] rather than an object, so a bad height is reported as
    // "coverPoints[0][1]".
    return r.Vec(j, p, c.position);
  });
  r.List(doc, root, "damageAreas", map.damageAreas, [&](const json& j, const std::string& p, DamageArea& a) {
    // The file has to use the spelling "Repeting"; OneOf compares exactly and refuses anything
    // else.
    return r.Optional(j, p, "type", [&](const json& v, const std::string& q) { return r.OneOf(v, q, a.type, {"OneTime", "Repeting"}); }) &&
           r.Required(j, p, "position", [&](const json& v, const std::string& q) { return r.Vec(v, q, a.position); }) &&
           r.Required(j, p, "radius", [&](const json& v, const std::string& q) { return r.Positive(v, q, a.radius); }) &&
           r.Optional(j, p, "damage", [&](const json& v, const std::string& q) { return r.Integer(v, q, a.damage); });
  });
}

}  // namespace

// Works on text already in memory; `file` is not opened, only named in errors and kept in the map.
Result<MapData> ParseMap(std::string_view text, const std::filesystem::path& file) {
  MapError error;
  error.file = file.string();
  json doc;
  try {
    doc = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    // The field stays empty, since broken syntax belongs to no field; the byte position locates it
    // instead.
    error.message = "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    return vx::Fail(std::move(error));
  }
  MapData map;
  // BuildScene derives the navigation cache's path from this.
  map.file = file;
  Reader reader(error);
  ReadDocument(reader, doc, map);
  // The one place where the outcome of the read is examined; a partly filled map is dropped here.
  if (reader.failed()) return vx::Fail(std::move(error));
  return map;
}

Result<MapData> LoadMapFile(const std::filesystem::path& file) {
  // Binary mode keeps line endings as stored, so the byte position in a syntax error matches the
  // file on every platform.
  std::ifstream in(file, std::ios::binary);
  // MapPath answers a refused name with an empty path, which ends here as an ordinary error.
  if (file.empty() || !in) return vx::Fail(MapError{file.string(), "", "cannot open the map file"});
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMap(text.str(), file);
}

std::filesystem::path MapPath(std::string_view name) {
  // Map names are plain words: nothing that could lead outside the maps folder.
  const bool plain = !name.empty() && name.size() <= 64 && name.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") == std::string_view::npos;
  // An empty name, one over 64 characters or one such as "../a" gives an empty path. "harbor-2"
  // passes and becomes "maps/harbor-2.json" in the data folder.
  if (!plain) return {};
  return engine::Device::Current().options().dataDir / "maps" / (std::string(name) + ".json");
}

}  // namespace map
