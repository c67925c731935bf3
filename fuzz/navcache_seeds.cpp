// Makes the navigation cache corpus: the mesh file of a 60 m yard with a
// wall across it, as the game writes it, and the same file with fewer
// tiles. Run: navcache_seeds fuzz/corpus/navcache

#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/recast/NavMeshCache.hpp"
#include "platform/World.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

// Boots a throwaway engine on a small walled scene so that the engine itself leaves a navigation
// mesh file in a temporary folder. That file is loaded into memory and parsed as a check, then
// written out unchanged and in two shortened forms. Nothing reaches the output folder unless the
// parse succeeds.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: navcache_seeds <folder>\n");
        return 2;
    }
    // The process id keeps runs going on at the same time out of each other's folders.
    const fs::path data = fs::temp_directory_path() / ("kb-navseeds-" + std::to_string(::getpid()));
    {
        // The engine lives only in this block, so it is destroyed before its file is looked for.
        kb::EngineConfig cfg;
        cfg.dataDir = data.string();
        cfg.logToStderr = false;
        kb::Engine engine(cfg);
        kb::installWorld(engine);
        engine.registerScene("Yard", [](kb::Scene& s) {
            auto& ground = s.create("Ground");
            ground.transform().setPosition({0.0f, -0.5f, 0.0f});
            ground.addComponent<kb::BoxCollider>().size = {60.0f, 1.0f, 60.0f};
            auto& wall = s.create("Wall");
            wall.transform().setPosition({0.0f, 1.0f, 0.0f});
            wall.addComponent<kb::BoxCollider>().size = {20.0f, 2.0f, 1.0f};
            s.create("Walker").addComponent<kb::NavMeshAgent>();
        });
        engine.bootScene("Yard");
    }
    fs::path made;
    for (const auto& e : fs::directory_iterator(data / "navmesh")) made = e.path();
    std::ifstream in(made, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The folder can go now because the whole file is already in bytes.
    fs::remove_all(data);

    dtNavMeshParams p;
    // The eight-byte key at offset 8 ends at 16, where the mesh parameters begin.
    std::memcpy(&p, bytes.data() + 16, sizeof p);
    std::uint64_t key = 0;
    std::memcpy(&key, bytes.data() + 8, sizeof key);
    const float lo[3] = {p.orig[0], p.orig[1], p.orig[2]};
    // The height runs from the ground's underside at -1 to the wall's top at 2, hence 3.
    const float hi[3] = {lo[0] + 60.0f, lo[1] + 3.0f, lo[2] + 60.0f};
    kb::navcache::MeshData mesh;
    std::string why;
    if (!kb::navcache::parse(bytes.data(), bytes.size(), kb::navcache::expectFor(lo, hi, key, {}), mesh, why)) {
        std::fprintf(stderr, "navcache_seeds: the yard's file does not check out: %s\n", why.c_str());
        return 1;
    }
    auto write = [&](const std::string& name, const std::vector<unsigned char>& b) {
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        std::ofstream(fs::path(argv[1]) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    };
    write("yard.bin", bytes);
    for (std::size_t keep : {std::size_t(1), std::size_t(2)}) {
        auto fewer = mesh;
        fewer.tiles.resize(keep);
        // Recounted from the kept tiles' headers, so the total matches them: tiles of 5 and 3
        // polygons give 8.
        fewer.polygons = 0;
        for (const auto& t : fewer.tiles) {
            dtMeshHeader h;
            std::memcpy(&h, t.data(), sizeof h);
            fewer.polygons += h.polyCount;
        }
        write("yard-" + std::to_string(keep) + "-tiles.bin", kb::navcache::encode(key, fewer));
    }
    std::printf("navcache_seeds: %zu tiles, %zu bytes\n", mesh.tiles.size(), bytes.size());
    return 0;
}
