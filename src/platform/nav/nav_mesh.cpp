/*
 * Makes a Detour navigation mesh from triangles or a cache file, then answers path queries and
 * runs a crowd on it. Build and LoadOrBuild both pass tile bytes through MeshFromData, which
 * shares equal meshes within the process, and end in Adopt, which replaces mesh, query and crowd
 * together and puts attached agents and obstacles back. Members are held as raw pointers and tied
 * to the crowd by crowdIndex_, where -1 means outside it. Frame steps the crowd and lets agents
 * follow between steps. Until a mesh is adopted, queries return failure and Frame does nothing.
 */
#include "platform/nav/nav_mesh.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/nav_mesh_obstacle.h"

namespace nav {

using engine::Vector3;

namespace {

// NearestPoly hands polygon references out as std::uint32_t, so a Detour configured for 64-bit
// references would have them cut short.
static_assert(std::is_same_v<dtPolyRef, std::uint32_t>, "polygon references are 32-bit");

// BuildTileData sets this flag on walkable polygons and the query filter includes only it; the two
// must agree or searches find nothing.
constexpr unsigned short kWalkableFlag = 1;
// Room for this many crowd members at first (every bot of a full room and the map's vehicles);
// a crowd that fills up grows. Detour walks every slot of the crowd in each update, so a small
// crowd costs less.
constexpr int kInitialCrowdCapacity = 64;
constexpr float kMaxAgentRadius = 2.0f;
// Bounds both the polygon corridor and the corner list in CalculatePath, which together take 8 KiB
// of stack (512 * 4 + 512 * 12 bytes).
constexpr int kMaxPathPolys = 512;
// Eight characters with no terminator, so it is compared and copied by size, not as a string.
constexpr char kCacheMagic[8] = {'V', 'X', 'N', 'A', 'V', 'M', 'S', '1'};

// Written to disk as raw memory and followed by dataSize bytes of tile data. A change to this
// layout needs a new kCacheMagic, or old files would be misread.
struct CacheHeader {
  char magic[8];
  std::uint64_t geometryHash;
  std::uint64_t settingsHash;
  std::uint64_t dataSize;
};

void FreeMesh(dtNavMesh* m) { dtFreeNavMesh(m); }
void FreeQuery(dtNavMeshQuery* q) { dtFreeNavMeshQuery(q); }
void FreeCrowd(dtCrowd* c) { dtFreeCrowd(c); }

// Recast's working structures, freed however the build ends.
struct BuildScratch {
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* compact = rcAllocCompactHeightfield();
  rcContourSet* contours = rcAllocContourSet();
  rcPolyMesh* polys = rcAllocPolyMesh();
  rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
  ~BuildScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(compact);
    rcFreeContourSet(contours);
    rcFreePolyMesh(polys);
    rcFreePolyMeshDetail(detail);
  }
};

// Turns geometry into Detour tile data (allocated with dtAlloc), or says which stage failed.
vx::Result<void> BuildTileData(const Geometry& geometry, const BuildSettings& s, unsigned char** data, int* size) {
  auto fail = [](const char* what) -> vx::Result<void> {
    return vx::Fail(std::string("navigation mesh build failed: ") + what);
  };
  if (geometry.empty()) return fail("no geometry");
  rcContext ctx(false);
  // Recast counts in cells, so lengths are divided by the cell size, rounding against the agent:
  // height and radius up, climb down. With cells 0.25 wide and high, a height of 1.8 becomes 8, a
  // radius of 0.6 becomes 3 and a climb of 0.4 becomes 1.
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
  cfg.maxSimplificationError = s.edgeMaxError;
  // Region sizes are given as the side of a square in cells while Recast wants an area: 8 becomes
  // 64.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  // Recast takes 0 as no height sampling inside polygons, which is what distances under 0.9 cells
  // come to here.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
  cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;

  const float* verts = geometry.vertices.data();
  const int nverts = static_cast<int>(geometry.vertices.size() / 3);
  const int ntris = static_cast<int>(geometry.triangles.size() / 3);
  rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
  // The grid size is rounded to whole cells, so geometry thinner than half a cell in x or z ends
  // up with no cells.
  if (cfg.width <= 0 || cfg.height <= 0) return fail("empty bounds");

  BuildScratch b;
  if (!rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("heightfield");
  // Area 0 is Recast's unwalkable area; the marking below changes only triangles whose upward
  // normal is within the slope limit, which is why the winding of the input matters.
  std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, geometry.triangles.data(), ntris, areas.data());
  if (!rcRasterizeTriangles(&ctx, verts, nverts, geometry.triangles.data(), areas.data(), ntris, *b.solid,
                            cfg.walkableClimb))
    return fail("rasterisation");
  // These filters edit the walkable marks of the spans and must run before the compact
  // heightfield, which keeps only walkable ones. The first lets agents step onto low obstacles;
  // the next two take away ledges and places without headroom.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.compact))
    return fail("compact heightfield");
  // Pulls the walkable area in by the agent's radius, so that later an agent can be treated as a
  // point anywhere on the mesh.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.compact)) return fail("erosion");
  // The region builder floods outwards along this distance field, so it has to exist first.
  if (!rcBuildDistanceField(&ctx, *b.compact)) return fail("distance field");
  if (!rcBuildRegions(&ctx, *b.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");
  if (!rcBuildContours(&ctx, *b.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.contours))
    return fail("contours");
  if (!rcBuildPolyMesh(&ctx, *b.contours, cfg.maxVertsPerPoly, *b.polys)) return fail("polygons");
  if (!rcBuildPolyMeshDetail(&ctx, *b.polys, *b.compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.detail))
    return fail("detail mesh");
  // Geometry that is all too steep or too cramped gets this far without an error, so it is
  // reported here instead of yielding an empty mesh.
  if (b.polys->npolys == 0) return fail("no walkable surface");
  for (int i = 0; i < b.polys->npolys; ++i) b.polys->flags[i] = b.polys->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;

  // The parameters only point into b, whose arrays must live until dtCreateNavMeshData has packed
  // them into its own buffer. Tile coordinates stay zero because the whole map is one tile.
  dtNavMeshCreateParams params{};
  params.verts = b.polys->verts;
  params.vertCount = b.polys->nverts;
  params.polys = b.polys->polys;
  params.polyAreas = b.polys->areas;
  params.polyFlags = b.polys->flags;
  params.polyCount = b.polys->npolys;
  params.nvp = b.polys->nvp;
  params.detailMeshes = b.detail->meshes;
  params.detailVerts = b.detail->verts;
  params.detailVertsCount = b.detail->nverts;
  params.detailTris = b.detail->tris;
  params.detailTriCount = b.detail->ntris;
  // Unlike the values in cfg, these three are in world units, not cells.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentMaxClimb;
  rcVcopy(params.bmin, b.polys->bmin);
  rcVcopy(params.bmax, b.polys->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  if (!dtCreateNavMeshData(&params, data, size)) return fail("detour data");
  return {};
}

// The mesh over tile data, which it takes over (null when Detour refuses the data). Meshes are
// read-only once made: the scenes of a process (one per device in a many-client match) that
// load the same tile share one mesh, each with its own query object and crowd.
std::shared_ptr<dtNavMesh> MeshFromData(unsigned char* data, int size) {
  // Held through the lookup and the creation, so two threads bringing the same tile cannot each
  // make a mesh. The map holds weak pointers, so a mesh is freed with its last user.
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<dtNavMesh>, std::less<>> meshes;
  // The key is the full tile content, so different tiles can never be taken for each other. It is
  // copied before init because Detour writes polygon links into the data.
  std::string tile(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  std::lock_guard lock(mutex);
  if (auto it = meshes.find(tile); it != meshes.end())
    if (std::shared_ptr<dtNavMesh> shared = it->second.lock()) {
      // The existing mesh has its own copy of these bytes, and this function owns what it was
      // given.
      dtFree(data);
      return shared;
    }
  std::shared_ptr<dtNavMesh> mesh(dtAllocNavMesh(), FreeMesh);
  // With DT_TILE_FREE_DATA the mesh frees the data when it is destroyed, but only once init has
  // accepted the tile; after a failure the data must be freed here.
  if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    return nullptr;
  }
  // Expired entries would otherwise keep their whole tile as a key. The sweep runs only when a new
  // mesh is made.
  std::erase_if(meshes, [](const auto& entry) { return entry.second.expired(); });
  meshes[std::move(tile)] = mesh;
  return mesh;
}

}  // namespace

std::uint64_t BuildSettings::Hash() const {
  // The raw bytes of the floats are hashed in this order, so adding, removing or reordering a
  // field makes existing cache files stale and they are rebuilt.
  const float fields[] = {cellSize,       cellHeight,      agentHeight,       agentRadius,
                          agentMaxClimb,  agentMaxSlope,   regionMinSize,     regionMergeSize,
                          edgeMaxLength,  edgeMaxError,    detailSampleDistance, detailSampleMaxError};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(fields, sizeof(fields), digest, &length, EVP_sha256(), nullptr);
  std::uint64_t out = 0;
  std::memcpy(&out, digest, sizeof(out));
  return out;
}

// Sums the straight pieces between neighbouring corners: (0,0,0), (3,0,4), (3,0,10) gives 5 + 6 =
// 11. A path with fewer than two corners has length 0.
float NavMeshPath::Length() const {
  float total = 0;
  for (std::size_t i = 1; i < corners.size(); ++i) total += Vector3::Distance(corners[i - 1], corners[i]);
  return total;
}

NavMesh::NavMesh(engine::Scene& scene)
    : scene_(scene), query_(nullptr, FreeQuery), crowd_(nullptr, FreeCrowd),
      crowdCapacity_(kInitialCrowdCapacity),
      filter_(std::make_unique<dtQueryFilter>()) {
  filter_->setIncludeFlags(kWalkableFlag);
}

// Agents may outlive the mesh, so their pointer back to it and their crowd slot are cleared.
NavMesh::~NavMesh() {
  for (NavMeshAgent* agent : agents_) {
    agent->mesh_ = nullptr;
    agent->crowdIndex_ = -1;
  }
}

const dtQueryFilter& NavMesh::filter() const { return *filter_; }
// Adopt sets query_ last, after the crowd was made. A crowd that later fails to grow leaves this
// true while crowd_ is null, so it vouches for queries, not for the crowd.
bool NavMesh::ready() const { return query_ != nullptr; }

int NavMesh::polygonCount() const {
  if (!mesh_) return 0;
  const dtNavMesh& m = *mesh_;
  int count = 0;
  for (int i = 0; i < m.getMaxTiles(); ++i)
    if (const dtMeshTile* tile = m.getTile(i); tile && tile->header) count += tile->header->polyCount;
  return count;
}

// Makes a crowd of crowdCapacity_ slots over mesh_ and replaces crowd_ only on success, so after a
// failure the caller decides what becomes of the old one.
bool NavMesh::MakeCrowd() {
  std::unique_ptr<dtCrowd, void (*)(dtCrowd*)> crowd(dtAllocCrowd(), FreeCrowd);
  if (!crowd || !crowd->init(crowdCapacity_, kMaxAgentRadius, mesh_.get())) return false;
  // Every agent samples its avoidance velocities in two refinements of a pattern of two rings of
  // five directions (Detour's "medium" quality: 22 samples, where the defaults take 75); a few
  // agents on open maps need no finer choice.
  dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(kAvoidanceType);
  // Centres the first sampling pattern on half the desired velocity.
  avoidance.velBias = 0.5f;
  // Two rings of five directions plus the centre make 11 samples, taken at two depths: 22.
  avoidance.adaptiveDivs = 5;
  avoidance.adaptiveRings = 2;
  avoidance.adaptiveDepth = 2;
  crowd->setObstacleAvoidanceParams(kAvoidanceType, &avoidance);
  crowd_ = std::move(crowd);
  return true;
}

// Returns the new member's slot, or -1. Needs a crowd. Growing gives the existing members new
// slots, so a crowd index read before this call must not be used after it.
int NavMesh::AddToCrowd(const float position[3], const dtCrowdAgentParams& params) {
  const int index = crowd_->addAgent(position, &params);
  if (index >= 0) return index;
  // getAgentCount is the number of slots, not of members, so one inactive slot proves there was
  // room.
  for (int i = 0; i < crowd_->getAgentCount(); ++i)
    if (!crowd_->getAgent(i)->active) return -1;  // refused for another reason than room
  GrowCrowd();
  return crowd_ ? crowd_->addAgent(position, &params) : -1;
}

void NavMesh::GrowCrowd() {
  // A new crowd of twice the room; its members join it where they stand, and agents on their
  // way ask for their destination again.
  std::vector<NavMeshAgent*> agents;
  std::vector<NavMeshObstacle*> obstacles;
  for (NavMeshAgent* agent : agents_)
    if (agent->crowdIndex_ >= 0) agents.push_back(agent);
  for (NavMeshObstacle* obstacle : obstacles_)
    if (obstacle->crowdIndex_ >= 0) obstacles.push_back(obstacle);
  // Joining in the order of the old slots keeps the members' relative order in the new crowd.
  std::ranges::sort(agents, {}, &NavMeshAgent::crowdIndex_);
  std::ranges::sort(obstacles, {}, &NavMeshObstacle::crowdIndex_);
  // The old slots mean nothing in the new crowd, and clearing them before MakeCrowd leaves members
  // consistently outside if it fails.
  for (NavMeshAgent* agent : agents) agent->crowdIndex_ = -1;
  for (NavMeshObstacle* obstacle : obstacles) obstacle->crowdIndex_ = -1;
  // The room goes 64, 128, 256 and so on, and stays grown when another mesh is adopted later.
  crowdCapacity_ *= 2;
  if (!MakeCrowd()) {
    // MakeCrowd left the old crowd in place, but its members have already let go of their slots,
    // so it is dropped; Frame then returns early.
    crowd_.reset();
    engine::Debug::LogError("Navigation crowd could not grow to " + std::to_string(crowdCapacity_) + " members");
    return;
  }
  for (NavMeshAgent* agent : agents) {
    // Read before Warp, so nothing Warp changes can lose the journey. An agent that has arrived is
    // not sent off again.
    const bool onTheWay = (agent->hasPath_ || agent->pathPending_) && !agent->arrived_;
    const Vector3 destination = agent->destination_;
    agent->Warp(agent->transform().position());
    if (onTheWay) agent->SetDestination(destination);
  }
  for (NavMeshObstacle* obstacle : obstacles) obstacle->Place();
}

// Tells whether a crowd member other than slot except stands within reach, measured flat in x and
// z, so one on the floor above counts too. The limit is inclusive and compared squared: an offset
// of (1, 1.5) gives 3.25, inside a reach of 2 (4).
bool NavMesh::AnyMemberNear(int except, const float at[3], float reach) const {
  auto near = [&](int index) {
    if (index < 0 || index == except) return false;
    const float* other = crowd_->getAgent(index)->npos;
    const float dx = other[0] - at[0], dz = other[2] - at[2];
    return dx * dx + dz * dz <= reach * reach;
  };
  return std::ranges::any_of(agents_, [&](const NavMeshAgent* a) { return near(a->crowdIndex_); }) ||
         std::ranges::any_of(obstacles_, [&](const NavMeshObstacle* o) { return near(o->crowdIndex_); });
}

// Crowd and query hold plain pointers to the mesh, so both are released before mesh_ is replaced.
// On failure the NavMesh is left with no mesh at all, not with the previous one.
vx::Result<void> NavMesh::Adopt(std::shared_ptr<dtNavMesh> mesh) {
  for (NavMeshAgent* agent : agents_) agent->crowdIndex_ = -1;
  for (NavMeshObstacle* obstacle : obstacles_) obstacle->crowdIndex_ = -1;
  crowd_.reset();
  query_.reset();
  mesh_ = std::move(mesh);
  std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> query(dtAllocNavMeshQuery(), FreeQuery);
  // 4096 limits the nodes a search may use. MakeCrowd comes last, so crowd_ is set only if the
  // query was made.
  if (!query || dtStatusFailed(query->init(mesh_.get(), 4096)) || !MakeCrowd()) {
    mesh_.reset();
    return vx::Fail("navigation mesh queries could not be set up");
  }
  query_ = std::move(query);
  // Remembered answers hold polygon references and points of the old mesh.
  nearestAnswers_.fill(NearestAnswer{});
  crowdClock_ = clock_ - kStepOffset;
  // Also brings in members that were attached before there was a mesh.
  for (NavMeshAgent* agent : agents_) agent->Warp(agent->transform().position());
  for (NavMeshObstacle* obstacle : obstacles_) obstacle->Place();
  return {};
}

vx::Result<void> NavMesh::Build(const Geometry& geometry, const BuildSettings& settings) {
  return BuildFromGeometry(geometry, settings, nullptr);
}

// A failure before Adopt leaves the mesh in use untouched. settings_ is set ahead of Adopt because
// Adopt already calls into agents and obstacles, while source_ changes only on success.
vx::Result<void> NavMesh::BuildFromGeometry(const Geometry& geometry, const BuildSettings& settings,
                                            std::vector<char>* tileData) {
  unsigned char* data = nullptr;
  int size = 0;
  if (vx::Result<void> tile = BuildTileData(geometry, settings, &data, &size); !tile) return tile;
  // The mesh takes the data over, so a copy for the cache is taken first.
  if (tileData) tileData->assign(reinterpret_cast<char*>(data), reinterpret_cast<char*>(data) + size);
  auto mesh = MeshFromData(data, size);
  if (!mesh) return vx::Fail("navigation mesh build failed: detour init");
  settings_ = settings;
  if (vx::Result<void> adopted = Adopt(std::move(mesh)); !adopted) return adopted;
  source_ = NavMeshSource::Built;
  return {};
}

// Uses the cache file if its header matches the geometry and settings, otherwise builds and
// rewrites it. A missing, stale, cut short or refused file is no error, only a reason to build.
vx::Result<void> NavMesh::LoadOrBuild(const Geometry& geometry, const BuildSettings& settings,
                                      const std::filesystem::path& cacheFile) {
  const std::uint64_t geometryHash = geometry.Hash(), settingsHash = settings.Hash();
  if (std::ifstream in{cacheFile, std::ios::binary}) {
    CacheHeader header{};
    in.read(reinterpret_cast<char*>(&header), sizeof(header));
    // A header read only in part fails on in first. The size limit of 2^30 keeps dataSize within
    // the int that Detour takes.
    const bool fresh = in && std::memcmp(header.magic, kCacheMagic, sizeof(kCacheMagic)) == 0 &&
                       header.geometryHash == geometryHash && header.settingsHash == settingsHash &&
                       header.dataSize > 0 && header.dataSize < (1u << 30);
    if (fresh) {
      // Must come from dtAlloc, since the mesh or MeshFromData releases it with dtFree.
      auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<std::size_t>(header.dataSize), DT_ALLOC_PERM));
      in.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(header.dataSize));
      if (in) {
        if (auto mesh = MeshFromData(data, static_cast<int>(header.dataSize))) {
          settings_ = settings;
          if (Adopt(std::move(mesh))) {
            source_ = NavMeshSource::Cache;
            return {};
          }
        }
      } else {
        // Only a short read is freed here; in the other branch MeshFromData has already taken the
        // data over.
        dtFree(data);
      }
    }
  }
  std::vector<char> copy;
  if (vx::Result<void> built = BuildFromGeometry(geometry, settings, &copy); !built) return built;

  // Written to a side file first so that a crash never leaves half a cache behind.
  const std::filesystem::path temp = cacheFile.string() + ".tmp";
  CacheHeader header{};
  std::memcpy(header.magic, kCacheMagic, sizeof(kCacheMagic));
  header.geometryHash = geometryHash;
  header.settingsHash = settingsHash;
  header.dataSize = copy.size();
  bool written = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(copy.data(), static_cast<std::streamsize>(copy.size()));
    written = static_cast<bool>(out);
  }
  std::error_code ec;
  // The block above has closed the file by now. The side file lies in the same directory, so the
  // rename replaces the old cache in one move.
  if (written) std::filesystem::rename(temp, cacheFile, ec);
  // The mesh is already in use at this point, so a cache that cannot be written costs only a
  // rebuild next time and is logged, not returned as a failure.
  if (!written || ec) {
    std::filesystem::remove(temp, ec);
    engine::Debug::LogWarning("Navigation mesh cache could not be written: " + cacheFile.string());
  }
  return {};
}

// Finds the polygon nearest to center within the box, or returns 0 and leaves nearest untouched.
// Answers are remembered, misses included, one per slot. Although const, this writes
// nearestAnswers_, so calls on one NavMesh must not overlap.
std::uint32_t NavMesh::NearestPoly(const float center[3], const float halfExtents[3], float nearest[3]) const {
  if (!query_) return 0;
  float question[6];
  std::memcpy(question, center, 3 * sizeof(float));
  std::memcpy(question + 3, halfExtents, 3 * sizeof(float));
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const float f : question) hash = (hash ^ std::bit_cast<std::uint32_t>(f)) * 0x100000001b3u;
  // The hash only picks the slot; the full question is compared bit by bit below, and a different
  // question in the same slot overwrites the older answer.
  NearestAnswer& answer = nearestAnswers_[(hash >> 32) % kNearestAnswers];
  if (!answer.filled || std::memcmp(answer.question, question, sizeof(question)) != 0) {
    dtPolyRef ref = 0;
    if (dtStatusFailed(query_->findNearestPoly(center, halfExtents, filter_.get(), &ref, answer.nearest))) ref = 0;
    std::memcpy(answer.question, question, sizeof(question));
    answer.ref = ref;
    answer.filled = true;
  }
  if (answer.ref) std::memcpy(nearest, answer.nearest, sizeof(answer.nearest));
  return answer.ref;
}

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance) const {
  hit = NavMeshHit{};
  // Written as a negation so that NaN is turned away along with zero and negative distances.
  if (!query_ || !(maxDistance > 0)) return false;
  const float extents[3] = {maxDistance, maxDistance, maxDistance};
  const float center[3] = {source.x, source.y, source.z};
  float nearest[3];
  if (!NearestPoly(center, extents, nearest)) return false;
  const Vector3 point(nearest[0], nearest[1], nearest[2]);
  const float distance = Vector3::Distance(point, source);
  // The search covers a cube, whose corners lie beyond the allowed distance: with maxDistance 1, a
  // point offset by (1, 1, 1) is about 1.73 away and is rejected.
  if (distance > maxDistance) return false;
  hit.position = point;
  hit.distance = distance;
  hit.hit = true;
  return true;
}

// Snaps both ends to the mesh, finds a corridor of polygons and pulls it tight into corners, so
// the first corner is the snapped start, not from. It returns true for partial paths as well;
// callers who need to reach the goal must check status.
bool NavMesh::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) const {
  path.ClearCorners();
  if (!query_) return false;
  // Half extents: each end may lie up to 2 units off the mesh sideways and 4 in height.
  const float extents[3] = {2.0f, 4.0f, 2.0f};
  const float start[3] = {from.x, from.y, from.z}, end[3] = {to.x, to.y, to.z};
  float startPos[3], endPos[3];
  const dtPolyRef startRef = NearestPoly(start, extents, startPos);
  const dtPolyRef endRef = NearestPoly(end, extents, endPos);
  if (!startRef || !endRef) return false;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  if (dtStatusFailed(query_->findPath(startRef, endRef, startPos, endPos, filter_.get(), polys, &npolys, kMaxPathPolys)) ||
      npolys == 0)
    return false;
  float target[3];
  dtVcopy(target, endPos);
  // When the goal cannot be reached, findPath still succeeds with a corridor to the closest
  // polygon it found. The target then moves to the point of that polygon nearest the goal, as
  // findStraightPath needs an end inside the corridor.
  const bool partial = polys[npolys - 1] != endRef;
  if (partial) query_->closestPointOnPoly(polys[npolys - 1], endPos, target, nullptr);
  float straight[kMaxPathPolys * 3];
  int ncorners = 0;
  query_->findStraightPath(startPos, target, polys, npolys, straight, nullptr, nullptr, &ncorners, kMaxPathPolys);
  for (int i = 0; i < ncorners; ++i) path.corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
  path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  return !path.corners.empty();
}

NavMesh& NavMesh::Of(engine::Scene& scene) { return scene.System<NavMesh>(); }
NavMesh& NavMesh::Of(const engine::GameObject& object) { return Of(object.scene()); }
NavMesh& NavMesh::Of(const engine::Component& component) { return Of(component.gameObject()); }

// Only registers the agent, at most once; it does not join the crowd here. The pointer is not
// owned, so the agent must detach before it is destroyed.
void NavMesh::Attach(NavMeshAgent& agent) {
  if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end()) agents_.push_back(&agent);
}

// Frees the crowd slot for reuse, so the index is cleared at once. Repeating the call does no
// harm.
void NavMesh::Detach(NavMeshAgent& agent) {
  if (crowd_ && agent.crowdIndex_ >= 0) crowd_->removeAgent(agent.crowdIndex_);
  agent.crowdIndex_ = -1;
  std::erase(agents_, &agent);
}

void NavMesh::Attach(NavMeshObstacle& obstacle) {
  if (std::find(obstacles_.begin(), obstacles_.end(), &obstacle) == obstacles_.end()) obstacles_.push_back(&obstacle);
}

void NavMesh::Detach(NavMeshObstacle& obstacle) {
  if (crowd_ && obstacle.crowdIndex_ >= 0) crowd_->removeAgent(obstacle.crowdIndex_);
  obstacle.crowdIndex_ = -1;
  std::erase(obstacles_, &obstacle);
}

void NavMesh::Frame() {
  // Without a crowd clock_ stands still too, and a paused frame with dt of 0 moves nothing.
  if (!crowd_) return;
  const float dt = engine::Time::deltaTime();
  if (dt <= 0) return;
  clock_ += dt;
  if (agents_.empty()) {
    // No agent to move: the steps keep their times all the same.
    while (crowdClock_ + kClockEpsilon < clock_) crowdClock_ += kCrowdStep;
    return;
  }
  // The crowd steps at a fixed rate, ahead of the frame's time by less than a step; the agents
  // are shown between where they were and where the step put them, so they move every frame.
  if (clock_ > crowdClock_ + kClockEpsilon) {
    // A long frame is caught up in one longer step, not several. If kCrowdStep were 0.1, a clock
    // 0.02 ahead of the crowd would give a step of 0.1, and one 0.25 ahead a single step of 0.25.
    const double step = std::max(kCrowdStep, clock_ - crowdClock_);
    for (NavMeshObstacle* obstacle : obstacles_) obstacle->BeginStep(static_cast<float>(step));
    const float stepSeconds = static_cast<float>(step);
    for (NavMeshAgent* agent : agents_) agent->BeginStep();
    crowd_->update(stepSeconds, nullptr);
    // The update moves the whole crowd at once, so each agent begins before it and ends after it,
    // in separate loops.
    for (NavMeshAgent* agent : agents_) agent->EndStep(stepSeconds);
    ++crowdUpdates_;
    crowdClock_ += step;
    lastStep_ = step;
  }
  // The share of the last step that the frame's time has covered: with a step of 0.1 and the crowd
  // 0.08 ahead, 1 - 0.8 = 0.2. The clamp absorbs the small lag kClockEpsilon allows.
  const float along = static_cast<float>(std::clamp(1.0 - (crowdClock_ - clock_) / lastStep_, 0.0, 1.0));
  // Loops over a copy, so that attaching or detaching during Follow cannot invalidate the
  // iteration.
  following_ = agents_;
  for (NavMeshAgent* agent : following_) agent->Follow(dt, along);
}

}  // namespace nav
