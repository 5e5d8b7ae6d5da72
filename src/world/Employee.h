#pragma once
#include <memory>
#include <string>
#include <vector>

class ImageSurface;

// The name of a layer's part for a style variant: a template holding exactly one integer
// conversion is formatted with the variant; any other text is the part name as it stands.
std::wstring LayerPartName(const std::wstring& layerTemplate, int variant);

// One action's picture composed from its layer parts, the images "<type>_<action>_<part>", bottom
// layer first. Parts that are listed but not loaded are loaded for the composition and released
// again. Cel i of the result covers the union of every part's cel i, aligned by the cels' offsets;
// the cels are packed in rows no wider than the device's textures. Never null: without any part
// image or cel the result is an image without cels.
[[nodiscard]] std::unique_ptr<ImageSurface> ComposeLayerImage(const std::wstring& type, const std::wstring& action,
                                                              const std::vector<std::wstring>& parts);
