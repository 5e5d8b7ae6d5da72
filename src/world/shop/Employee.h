#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/ExtendedPropertyContainers.h"
#include "world/shop/CorvanePerson.h"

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

// A person the player hired: a name, a style table choosing the variant of each styled layer, and a
// skill table. Its pictures are composed from layer parts per action and kept until it leaves the
// widget tree. The player may pick it up and drop it.
class Employee : public CorvanePerson {
public:
    explicit Employee(const std::wstring& type);
    ~Employee() override;

    // Widget and GridItem.
    void OnRemovedFromManager(WidgetManager* manager) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Employee>> PropertyRows();
    // The picture of the current action: composed once, or the image registered under
    // "<type>_<action>" when the asset list has one; null without an action.
    Image* LoadImage() override;

    // The picture of one action from the given parts; never null.
    [[nodiscard]] std::unique_ptr<ImageSurface> ComposeImage(const std::wstring& action,
                                                             const std::vector<std::wstring>& parts);

    const std::wstring& GetName() const { return m_name; }
    void SetName(std::wstring name) { m_name = std::move(name); }
    ExtendedPropertyMap<int>& GetStyle() { return m_style; }
    ExtendedPropertyMap<int>& GetSkill() { return m_skill; }
    size_t GetComposedImageCount() const { return m_composedImages.size(); }

private:
    std::wstring m_name;
    ExtendedPropertyMap<int> m_style;
    ExtendedPropertyMap<int> m_skill;
    std::map<std::wstring, std::unique_ptr<ImageSurface>> m_composedImages;
};
