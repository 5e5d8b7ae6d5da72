#pragma once
#include <vector>

#include "data/AssetDefinitions.h"
#include "data/AssetLoaders.h"

class Image;
struct AtlasPieceInfo;

// The asset registries hold this layer's images: how they cut atlas pieces, tell pieces from
// atlases and free images. The program's start-up installs it once.
AssetImageKinds& ImageAssetKinds();
// The loaders with images decoded from their files, for programs and tests without an
// application (the application builds images through its own CreateImageFromFile).
AssetLoaders WithImageFiles(AssetLoaders loaders);
// Builds an image surface from the file of a definition; null when it cannot be decoded.
[[nodiscard]] Image* CreateImageFromDefinition(const ImageDefinition& definition);
// The pieces of a definition as the image keeps them.
std::vector<AtlasPieceInfo> ToAtlasPieces(const std::vector<AssetPiece>& pieces);
