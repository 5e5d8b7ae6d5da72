// The "assets.xml" reader over arbitrary bytes: both passes, the dynamic sets it records loaded and
// unloaded, then everything released. Images are one-pixel surfaces so no file is decoded.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "fuzz/FuzzSupport.h"
#include "render/ImageAssets.h"
#include "render/ImageSurface.h"

namespace {

void InstallBareLoaders() {
    static const bool done = [] {
        SetAssetImageKinds(&ImageAssetKinds());
        AssetLoaders loaders;
        loaders.createImage = [](const ImageDefinition& definition) -> Image* {
            if (definition.name.find(L'x') != std::wstring::npos) return nullptr;  // some loads fail
            // The list's cel layout, flags and pieces reach a one-pixel surface unchecked.
            auto* surface = new ImageSurface();
            surface->m_columns = definition.columns;
            surface->m_rows = definition.rows;
            surface->m_flags = definition.flags;
            std::vector<AtlasPieceInfo> pieces = ToAtlasPieces(definition.pieces);
            if (!pieces.empty()) surface->SetAtlasPieces(std::move(pieces));
            const uint32_t pixel = 0x80FF8040;
            surface->SetBits(&pixel, 1, 1, definition.premultiply);
            return surface;
        };
        loaders.loadSound = [](int id, const SoundDefinition&) { return id % 3 != 0; };
        loaders.loadTrack = [](int, const std::string& path, const std::wstring&) {
            return path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
        };
        SetAssetLoaders(std::move(loaders));
        std::filesystem::create_directories(fuzz::ScratchFolder() / "properties");
        std::filesystem::current_path(fuzz::ScratchFolder());
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::SilenceParserErrors();
    InstallBareLoaders();
    // Every input starts from empty registries, so a finding replays alone.
    AssetManager::ForgetAll();
    fuzz::WriteBytes(fuzz::ScratchFile("properties/assets.xml"), data, size);
    AssetManager startup(true);
    startup.Load();
    AssetManager game(false);
    game.Load();
    AssetSet set;
    AssetManager::CollectAssetsMatching(set, L"");
    std::vector<std::wstring> missing;
    AssetManager::LoadAssetSet(set, nullptr, true, &missing);
    AssetManager::UnloadAssetSet(set);
    AssetManager::ProcessReleaseQueues();
    AssetManager::ReleaseAll();
    return 0;
}
