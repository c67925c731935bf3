#pragma once
// The navigation mesh's file in the data folder ("navmesh/<key>.bin"): what
// a build leaves for the next load of the same geometry.
//
// Detour follows the counts and indices in a tile's data without checking
// them, so nothing of a file reaches it before every byte has been checked:
// the file is read only when it is a regular file of a sane size (opened
// without waiting, so a FIFO cannot hold up a level), a checksum covers the
// whole file, the mesh's parameters must be those the geometry and the
// settings give, and each tile's header, sections, polygons, detail meshes
// and bounding-volume tree must agree with the tile's real size and with
// each other. Anything else is refused with its reason, and the caller
// builds the mesh afresh.
//
// The layout (native byte order, as written by this machine):
//   u32 magic "KBNM", u32 version, u64 key, dtNavMeshParams, i32 polygons,
//   u32 tile count, then per tile u32 size and its bytes, then u64 FNV-1a
//   of every byte before it.

#include "platform/recast/RecastNavigation.hpp"

#include <DetourNavMesh.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kb::navcache {

constexpr std::uint32_t kMagic = 0x4b424e4du; // "KBNM"
constexpr std::uint32_t kVersion = 3;         // 3: the kinds of ground as poly flags
constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxTileBits = 14;

// A built mesh: Detour's parameters and one data blob per tile.
struct MeshData {
    dtNavMeshParams params{};
    std::vector<std::vector<unsigned char>> tiles;
    int polygons = 0;
};

// What a file for this geometry and these settings must hold.
struct Expect {
    std::uint64_t key = 0;
    dtNavMeshParams params{};
    int tilesX = 1, tilesY = 1; // the tile grid the geometry covers
    float walkableHeight = 0, walkableRadius = 0, walkableClimb = 0;
};

// The parameters and grid a build of geometry within [bmin, bmax] has.
Expect expectFor(const float bmin[3], const float bmax[3], std::uint64_t key, const NavMeshSettings& settings);

// Reads a cache file whole into bytes; false with the reason for a missing
// or unreadable file, anything but a regular file, or one of more than
// kMaxFileBytes.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why);
// Checks and unpacks a file's bytes; false with the reason when anything
// does not check out.
bool parse(const unsigned char* bytes, std::size_t size, const Expect& expect, MeshData& out, std::string& why);
// Checks one tile's data (as Detour will read it) against the mesh.
bool checkTile(const unsigned char* data, std::size_t size, const Expect& expect, std::string& why);
// The file's bytes for a mesh.
std::vector<unsigned char> encode(std::uint64_t key, const MeshData& mesh);
// The checksum the file ends with, over its other bytes.
std::uint64_t checksum(const unsigned char* bytes, std::size_t size);

} // namespace kb::navcache
