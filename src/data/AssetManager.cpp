/*
 * Turns the asset list into loaded images, sounds and tracks and keeps them in three registries,
 * keyed by name and shared between threads. Parsing drives the first part: OnStartElement and
 * OnEndElement either load an asset at once or, for one under a dynamic folder in the game group,
 * only store its definition. LoadAssetSet later loads stored definitions by name, and
 * UnloadAssetSet frees the assets again while the definitions stay. Functions ending in Locked
 * expect the caller to hold the lock of their registry. Some methods take a lock their caller
 * already holds, so CriticalSection must be re-entrant.
 */
#include "data/AssetManager.h"

#include <deque>
#include <map>
#include <set>

#include "core/CriticalSection.h"
#include "core/StringUtil.h"
#include "data/AssetLoaders.h"
#include "data/ScriptServices.h"

namespace {

const std::wstring kAtlasSuffix = L"____ATLAS";

struct ImageTables {
    CriticalSection lock;
    // Several names may point at one image, as an alias does, so freeing an image means erasing
    // every entry that holds it.
    std::map<std::wstring, Image*> registry;
    // Filled for images under dynamic folders only, keyed by the atlas name where there are
    // pieces. Entries survive a release, which is what makes loading again possible.
    std::map<std::wstring, ImageDefinition> definitions;
    std::map<std::wstring, std::wstring> pieceToAtlas;
    std::map<std::wstring, std::wstring> aliases;
    std::deque<std::wstring> releaseQueue;
    std::set<Image*> retired;  // replaced by a later entry of the same name
};

struct SoundTables {
    CriticalSection lock;
    // The id -1 marks a sound whose load failed. The name still counts as registered, so
    // LoadAssetSet does not try it again until the entry is erased.
    std::map<std::wstring, int> registry;
    std::map<std::wstring, SoundDefinition> dynamic;
    std::map<std::wstring, std::wstring> aliases;
    std::deque<std::wstring> releaseQueue;
    int nextId = 1;  // never reused, so a released id cannot be handed out twice
};

struct TrackTables {
    CriticalSection lock;
    std::map<std::wstring, int> registry;
    std::map<std::wstring, TrackDefinition> dynamic;
    int nextId = 1;
};

// Built on first use, never destroyed: the loading thread may still look names up while the
// program's statics are torn down.
ImageTables& Images() {
    static auto* tables = new ImageTables;
    return *tables;
}
SoundTables& Sounds() {
    static auto* tables = new SoundTables;
    return *tables;
}
TrackTables& Tracks() {
    static auto* tables = new TrackTables;
    return *tables;
}

// The only place more than one registry lock is held: always image, sound, track, in that order.
class AllRegistriesLocked {
public:
    AllRegistriesLocked() : m_image(Images().lock), m_sound(Sounds().lock), m_track(Tracks().lock) {}

private:
    // Declaration order is the locking order: members are initialised in this order whatever the
    // constructor's list says, and unlocked in reverse.
    CriticalSectionGuard m_image, m_sound, m_track;
};

// Image lock held. Takes an image, and with an atlas every piece cut from it, out of the registry,
// erasing every entry that points at any of them (aliases included), so no name is left dangling.
std::set<Image*> UnregisterImageLocked(Image* image) {
    ImageTables& t = Images();
    AssetImageKinds& kinds = *GetAssetImageKinds();
    std::set<Image*> doomed{image};
    // Only an image that is not itself a piece can have pieces. For a piece the set stays at that
    // one image, and its atlas and sibling pieces keep their entries.
    if (!kinds.AtlasOf(image)) {
        for (const auto& entry : t.registry)
            if (kinds.AtlasOf(entry.second) == image) doomed.insert(entry.second);
    }
    for (auto it = t.registry.begin(); it != t.registry.end();)
        it = doomed.count(it->second) ? t.registry.erase(it) : std::next(it);
    return doomed;
}

// Pieces first: they point into their atlas.
void DeleteImages(const std::set<Image*>& images) {
    // Returns before GetAssetImageKinds is dereferenced, so with nothing to delete it may still be
    // null.
    if (images.empty()) return;
    AssetImageKinds& kinds = *GetAssetImageKinds();
    std::vector<Image*> owners;
    for (Image* image : images) {
        if (kinds.AtlasOf(image))
            kinds.Destroy(image);
        else
            owners.push_back(image);
    }
    for (Image* image : owners) kinds.Destroy(image);
}

// Image lock held.
void DestroyImageLocked(Image* image) {
    // The entries go before the images do: UnregisterImageLocked asks for the atlas of registered
    // images, which must still exist at that point.
    if (image) DeleteImages(UnregisterImageLocked(image));
}

// Image lock held. A name listed again replaces its image, but whoever took the earlier one (a
// cursor, a screen drawing on the main thread) may still hold it: it lives on, unnamed, until
// everything is released.
void RetireImageLocked(Image* image) {
    if (!image) return;
    std::set<Image*> retired = UnregisterImageLocked(image);
    Images().retired.insert(retired.begin(), retired.end());
}

// Image lock held.
void LoadImageLocked(const ImageDefinition& definition) {
    AssetLoaders loaders = CurrentAssetLoaders();
    AssetImageKinds* kinds = GetAssetImageKinds();
    // Without a loader or the image kinds nothing is created. A failed load returns below before
    // the registry is touched, so an earlier image of that name stays in place.
    Image* image = loaders.createImage && kinds ? loaders.createImage(definition) : nullptr;
    if (!image) return;
    ImageTables& t = Images();
    // A name listed twice: the later image takes the name.
    if (auto old = t.registry.find(definition.name); old != t.registry.end()) RetireImageLocked(old->second);
    t.registry[definition.name] = image;
    if (!kinds->IsAtlas(image)) return;
    for (size_t i = 0; i < definition.pieces.size(); ++i) {
        const std::wstring& piece = definition.pieces[i].name;
        // Skipping a piece does not shift the others, as the index comes from the definition: with
        // pieces "" and "b", "b" is still cut as number 1. A piece with the atlas's own name must
        // be skipped, or the next line would retire the atlas just registered.
        if (piece.empty() || piece == definition.name) continue;
        if (auto old = t.registry.find(piece); old != t.registry.end()) RetireImageLocked(old->second);
        t.registry[piece] = kinds->CreateAtlasPiece(image, static_cast<int>(i));
    }
}

// Image lock held. Each definition is tried once: a file that cannot be read stays unregistered
// instead of being retried forever, and a piece that names itself as atlas ends the walk.
bool LoadImageByNameLocked(std::wstring name) {
    ImageTables& t = Images();
    std::set<std::wstring> tried;
    // For a piece "p" of atlas "A", the first round swaps the name to "A", the second loads "A"
    // and the third finds it registered. If that load failed, the third round finds "A" already
    // tried and returns false. Success therefore means that the last name of the walk is
    // registered.
    while (!t.registry.count(name)) {
        if (!tried.insert(name).second) return false;
        auto definition = t.definitions.find(name);
        if (definition != t.definitions.end()) {
            LoadImageLocked(definition->second);
            continue;
        }
        auto atlas = t.pieceToAtlas.find(name);
        if (atlas == t.pieceToAtlas.end()) return false;
        name = atlas->second;
    }
    return true;
}

// Image lock held. A piece name stands for its atlas: the atlas goes with all its pieces.
void ReleaseImageLocked(const std::wstring& requested) {
    ImageTables& t = Images();
    std::wstring name = requested;
    if (auto atlas = t.pieceToAtlas.find(name); atlas != t.pieceToAtlas.end()) name = atlas->second;
    auto entry = t.registry.find(name);
    if (entry == t.registry.end()) return;
    Image* image = entry->second;
    // Reached by an alias of a piece, or by a piece of an atlas loaded straight from the list,
    // which has no entry in pieceToAtlas. The atlas replaces the piece only if it is still
    // registered itself; otherwise the piece goes alone.
    if (Image* atlas = GetAssetImageKinds()->AtlasOf(image)) {
        for (const auto& other : t.registry)
            if (other.second == atlas) {
                image = other.second;
                break;
            }
    }
    DestroyImageLocked(image);
}

// Image lock held. The name of the definition the requested name loads from (an alias's target, a
// piece's atlas); empty when nothing defines it. An image listed outside the dynamic folders was
// loaded once with the list and has no definition to come back from.
std::wstring ImageDefinitionNameLocked(const std::wstring& requested) {
    ImageTables& t = Images();
    std::wstring name = requested;
    // The alias is resolved first because its target may be a piece: alias "x" to piece "p" to
    // atlas "A" gives "A".
    if (auto alias = t.aliases.find(name); alias != t.aliases.end()) name = alias->second;
    if (auto atlas = t.pieceToAtlas.find(name); atlas != t.pieceToAtlas.end()) name = atlas->second;
    return t.definitions.count(name) ? name : std::wstring();
}

// Sound lock held. Likewise: only a sound under a dynamic folder keeps its definition.
std::wstring SoundDefinitionNameLocked(const std::wstring& requested) {
    SoundTables& s = Sounds();
    auto alias = s.aliases.find(requested);
    const std::wstring& name = alias == s.aliases.end() ? requested : alias->second;
    return s.dynamic.count(name) ? name : std::wstring();
}

// Sound lock held. Works for an alias as well as for its target, since both are registry entries
// with the same id. The definition in `dynamic` is left, so LoadAssetSet can load the sound again.
void ReleaseSoundLocked(const std::wstring& name) {
    SoundTables& s = Sounds();
    auto entry = s.registry.find(name);
    if (entry == s.registry.end()) return;
    // Copied, because the loop below erases the entry it came from.
    int id = entry->second;
    AssetLoaders loaders = CurrentAssetLoaders();
    if (id >= 0 && loaders.releaseSound) loaders.releaseSound(id);
    // Aliases share the id: they go with it.
    for (auto it = s.registry.begin(); it != s.registry.end();)
        it = (it->second == id) ? s.registry.erase(it) : std::next(it);
}

// Registry lock held. A name listed again gets a new id: the loaded id it replaces is to be freed,
// unless an alias still shares it. -1 when there is nothing to free.
int ReplacedId(const std::map<std::wstring, int>& registry, const std::wstring& name) {
    auto entry = registry.find(name);
    if (entry == registry.end() || entry->second < 0) return -1;
    // With "a" and "b" both at 3, replacing "a" gives -1, as "b" still needs the sound; with "a"
    // alone at 3 it gives 3.
    for (const auto& [other, id] : registry)
        if (id == entry->second && other != name) return -1;
    return entry->second;
}

// A null flag means that the caller never interrupts the work.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

}  // namespace

AssetManager::AssetManager(bool startup) : m_startup(startup) {}

// Parsing does the loading through the element handlers; what follows links aliases to targets
// that the parse has loaded.
void AssetManager::Load() {
    ParseFile("properties/assets.xml");
    // The start-up pass records no aliases, so it has none to link.
    if (m_startup) return;
    // An alias whose target is not loaded yet is left for LoadAssetSet to resolve; registering
    // an empty entry would mark the target as loaded and keep it from ever loading.
    {
        ImageTables& t = Images();
        CriticalSectionGuard guard(t.lock);
        for (const auto& [alias, target] : t.aliases) {
            auto entry = t.registry.find(target);
            // A name that already has an image of its own keeps it; the alias does not override
            // it.
            if (entry != t.registry.end() && !t.registry.count(alias)) t.registry[alias] = entry->second;
        }
    }
    {
        SoundTables& s = Sounds();
        CriticalSectionGuard guard(s.lock);
        for (const auto& [alias, target] : s.aliases) {
            auto entry = s.registry.find(target);
            if (entry != s.registry.end() && !s.registry.count(alias)) s.registry[alias] = entry->second;
        }
    }
}

bool AssetManager::IsDynamicPath(const std::string& path) const {
    // The folder may stand anywhere in the path. The added slash makes it match a whole folder
    // ending: "levels" matches "images/levels/a" but not "images/levels2/a".
    for (const std::string& directory : m_dynamicDirectories)
        if (path.find(directory + "/") != std::string::npos) return true;
    return false;
}

// The game pass calls this once for each image, sound or track outside the dynamic folders,
// whether or not its load succeeded, in step with what the start-up pass counts.
void AssetManager::Advance() {
    AssetLoaders loaders = CurrentAssetLoaders();
    if (loaders.advanceProgress) loaders.advanceProgress();
}

// Group elements switch m_group, which holds until the next one, and it decides together with
// m_startup what happens to the assets that follow. A dynamic folder must be listed before its
// assets, since each path is tested when its element is read.
void AssetManager::OnStartElement(const std::wstring& element) {
    if (element == L"assets") return;
    if (element == L"intro" || element == L"persistent") {
        m_group = element == L"intro" ? AssetGroup::Intro : AssetGroup::Persistent;
        return;
    }
    if (element == L"game") {
        m_group = AssetGroup::Game;
        // The list can state the number of steps itself. m_stop is set because counting the
        // elements too would count them twice.
        if (m_startup && HasAttribute(L"files")) {
            m_stepCount += GetIntAttribute(L"files");
            m_stop = true;
        }
        return;
    }
    if (element == L"dynamic") {
        m_dynamicDirectories.push_back(WideToNarrow(GetAttribute(L"path")));
        return;
    }
    if (element == L"alias") {
        if (m_group != AssetGroup::Game || m_startup) return;
        const std::wstring& name = GetAttribute(L"name");
        if (HasAttribute(L"image")) {
            ImageTables& t = Images();
            CriticalSectionGuard guard(t.lock);
            t.aliases[name] = GetAttribute(L"image");
        } else if (HasAttribute(L"sound")) {
            SoundTables& s = Sounds();
            CriticalSectionGuard guard(s.lock);
            s.aliases[name] = GetAttribute(L"sound");
        }
        return;
    }
    bool asset = element == L"image" || element == L"sound" || element == L"track";
    // Returning here also keeps m_inImage false, so the pieces, frames and end of a counted image
    // are ignored.
    if (m_startup && m_group == AssetGroup::Game) {
        if (asset && !IsDynamicPath(WideToNarrow(GetAttribute(L"path") + L"/" + GetAttribute(L"name"))))
            ++m_stepCount;
        return;
    }
    // Intro and persistent assets were loaded by the start-up pass, and loading them again would
    // replace images already in use.
    if (!m_startup && m_group != AssetGroup::Game) return;

    const std::wstring& name = GetAttribute(L"name");
    std::string fullPath = WideToNarrow(GetAttribute(L"path") + L"/" + name);
    bool dynamic = m_group == AssetGroup::Game && IsDynamicPath(fullPath);

    if (element == L"image") {
        // Starts from a fresh definition, so no flags or pieces carry over from the previous
        // image. It is completed by the piece and frame elements and used in OnEndElement.
        m_image = ImageDefinition{};
        m_image.path = fullPath;
        m_image.name = name;
        m_image.columns = GetIntAttributeOr(L"cols", 1);
        m_image.rows = GetIntAttributeOr(L"rows", 1);
        m_image.premultiply = GetBoolAttributeOr(L"premultiply", true);
        if (GetBoolAttribute(L"minsubdivide")) m_image.flags |= kAssetMinSubdivide;
        const std::wstring& single = GetAttribute(L"singleframe");
        if (single == L"palette")
            m_image.flags |= kAssetSingleFrame | kAssetMinSubdivide | kAssetPalette | kAsset16Bit;
        else if (single == L"true" || single == L"1")
            m_image.flags |= kAssetSingleFrame | kAssetMinSubdivide;
        const std::wstring& format = GetAttribute(L"format");
        if (format == L"A8R8G8B8") m_image.flags |= kAsset32Bit;
        if (format == L"A4R4G4B4") m_image.flags |= kAsset16Bit;
        m_imageDynamic = dynamic;
        m_inImage = true;
    } else if (element == L"piece") {
        if (!m_inImage) return;
        AssetPiece piece;
        piece.name = GetAttribute(L"name");
        piece.columns = GetIntAttributeOr(L"cols", 1);
        piece.rows = GetIntAttributeOr(L"rows", 1);
        // Atlas and piece share one registry, so they need different names. An image "hero" with a
        // piece "hero" becomes "hero____ATLAS", and "hero" then means the piece.
        if (piece.name == m_image.name) m_image.name += kAtlasSuffix;
        m_image.pieces.push_back(std::move(piece));
    } else if (element == L"frame") {
        // A frame belongs to the latest piece; one that comes before any piece has nowhere to go
        // and is dropped.
        if (!m_inImage || m_image.pieces.empty()) return;
        AssetFrame frame;
        frame.width = GetFloatAttribute(L"width");
        frame.height = GetFloatAttribute(L"height");
        frame.destOffsetX = GetFloatAttribute(L"dest-offset-x");
        frame.destOffsetY = GetFloatAttribute(L"dest-offset-y");
        frame.sourceX = GetFloatAttribute(L"source-x");
        frame.sourceY = GetFloatAttribute(L"source-y");
        frame.sourceWidth = GetFloatAttribute(L"source-width");
        frame.sourceHeight = GetFloatAttribute(L"source-height");
        m_image.pieces.back().frames.push_back(frame);
    } else if (element == L"sound") {
        SoundDefinition definition{fullPath, name, L"", 0};
        SoundTables& s = Sounds();
        CriticalSectionGuard guard(s.lock);
        // The id is fixed here even for a dynamic sound, whose stored definition brings the same
        // id to each later load.
        definition.id = s.nextId++;
        if (dynamic) {
            s.dynamic[name] = definition;
            return;
        }
        LoadSound(definition);
        if (m_group == AssetGroup::Intro) s.releaseQueue.push_back(name);
        // The lock is given up before Advance, so the progress callback does not run while other
        // threads wait for the registry.
        guard.Release();
        if (!m_startup) Advance();
    } else if (element == L"track") {
        std::wstring group;
        std::wstring widePath = NarrowToWide(fullPath);
        if (widePath.size() > 7) {
            // The group is the path part that starts at index 7: "tracks/menu/theme" has its next
            // slash at 11, which gives the 4 characters "menu". With no further slash the rest of
            // the path is the group, and a path of 7 characters or fewer gives an empty one.
            size_t end = widePath.find(L'/', 7);
            group = widePath.substr(7, end == std::wstring::npos ? std::wstring::npos : end - 7);
        }
        AssetLoaders loaders = CurrentAssetLoaders();
        // Done for dynamic tracks too, so the volume has been requested before LoadTrack passes
        // the group on.
        if (loaders.ensureNamedVolume) loaders.ensureNamedVolume(group);
        TrackDefinition definition{fullPath, name, group, 0};
        TrackTables& k = Tracks();
        CriticalSectionGuard guard(k.lock);
        definition.id = k.nextId++;
        if (dynamic) {
            k.dynamic[name] = definition;
            return;
        }
        LoadTrack(definition);
        guard.Release();
        if (!m_startup) Advance();
    }
}

// An image is handled at its end, not its start, because only then are all pieces known and its
// name final: a piece may have added the atlas suffix.
void AssetManager::OnEndElement(const std::wstring& element) {
    if (element != L"image" || !m_inImage) return;
    m_inImage = false;
    if (m_startup && m_group == AssetGroup::Game) return;
    if (!m_startup && m_group != AssetGroup::Game) return;
    ImageTables& t = Images();
    CriticalSectionGuard guard(t.lock);
    if (m_imageDynamic) {
        // Lets a request for any named piece find the definition that holds it; the atlas is
        // loaded as a whole.
        for (const AssetPiece& piece : m_image.pieces)
            if (!piece.name.empty()) t.pieceToAtlas[piece.name] = m_image.name;
        t.definitions[m_image.name] = m_image;
        return;
    }
    LoadImageLocked(m_image);
    // One entry is enough for an atlas, as releasing it takes its pieces along.
    if (m_group == AssetGroup::Intro) t.releaseQueue.push_back(m_image.name);
    guard.Release();
    if (!m_startup) Advance();
}

void AssetManager::ProcessReleaseQueues() {
    {
        ImageTables& t = Images();
        CriticalSectionGuard guard(t.lock);
        while (!t.releaseQueue.empty()) {
            std::wstring name = std::move(t.releaseQueue.front());
            t.releaseQueue.pop_front();
            ReleaseImageLocked(name);
        }
    }
    SoundTables& s = Sounds();
    CriticalSectionGuard guard(s.lock);
    while (!s.releaseQueue.empty()) {
        std::wstring name = std::move(s.releaseQueue.front());
        s.releaseQueue.pop_front();
        ReleaseSoundLocked(name);
    }
}

// Frees the assets but keeps the stored definitions and id counters. Aliases are cleared as well,
// so their names stay unknown until the list is read again.
void AssetManager::ReleaseAll() {
    AllRegistriesLocked locked;
    ImageTables& t = Images();
    SoundTables& s = Sounds();
    TrackTables& k = Tracks();
    AssetLoaders loaders = CurrentAssetLoaders();
    // Aliases share their target's asset: each asset is freed once, whatever names it carries.
    t.aliases.clear();
    s.aliases.clear();
    std::set<Image*> images = std::move(t.retired);
    // A moved-from set is valid but its content is unspecified, so it is emptied explicitly.
    t.retired.clear();
    for (auto& [name, image] : t.registry)
        if (image) images.insert(image);
    // Retired and registered images go in one call, so that pieces are destroyed before atlases
    // across both groups.
    DeleteImages(images);
    t.registry.clear();
    t.releaseQueue.clear();
    std::set<int> released;
    // insert reports true only the first time an id is seen: a sound and its alias both at 5 lead
    // to one release.
    for (const auto& [name, id] : s.registry)
        if (id >= 0 && released.insert(id).second && loaders.releaseSound) loaders.releaseSound(id);
    s.registry.clear();
    s.releaseQueue.clear();
    for (const auto& [name, id] : k.registry)
        if (id >= 0 && loaders.releaseTrack) loaders.releaseTrack(id);
    k.registry.clear();
}

void AssetManager::ForgetAll() {
    AllRegistriesLocked locked;
    // Takes the three locks a second time. Holding them from outside keeps another thread from
    // loading anything between the release and the clearing below.
    ReleaseAll();
    Images().definitions.clear();
    Images().pieceToAtlas.clear();
    Sounds().dynamic.clear();
    // Counting can start again because the registry was emptied above and the stored definitions
    // with their ids are gone.
    Sounds().nextId = 1;
    Tracks().dynamic.clear();
    Tracks().nextId = 1;
}

// Handles images, then sounds, then tracks, each under its own lock only. A stop keeps what is
// loaded so far, and a later call passes over it.
void AssetManager::LoadAssetSet(const AssetSet& set, const std::atomic<bool>* stop, bool reportMissing,
                                std::vector<std::wstring>* missing) {
    {
        ImageTables& t = Images();
        CriticalSectionGuard guard(t.lock);
        for (const std::wstring& requested : set.m_images) {
            if (Stopped(stop)) return;
            std::wstring name = requested;
            auto alias = t.aliases.find(name);
            if (alias != t.aliases.end()) name = alias->second;
            auto atlas = t.pieceToAtlas.find(name);
            // A piece already registered is used as it is; otherwise its atlas is what has to be
            // loaded.
            if (atlas != t.pieceToAtlas.end() && !t.registry.count(name)) name = atlas->second;
            if (!LoadImageByNameLocked(name)) {
                // Reached for an undefined name and also when the image could not be created. The
                // name is reported as the caller gave it, before aliases; sounds and tracks are
                // not reported.
                if (reportMissing && missing) missing->push_back(requested);
                continue;
            }
            // Restores an alias lost when its target was released.
            if (alias != t.aliases.end()) {
                auto target = t.registry.find(alias->second);
                if (target != t.registry.end() && !t.registry.count(requested)) t.registry[requested] = target->second;
            }
        }
    }
    {
        SoundTables& s = Sounds();
        CriticalSectionGuard guard(s.lock);
        for (const std::wstring& name : set.m_sounds) {
            if (Stopped(stop)) return;
            auto alias = s.aliases.find(name);
            const std::wstring& target = alias == s.aliases.end() ? name : alias->second;
            // IsSoundDefined is false for any registered name, so a loaded sound is not loaded
            // twice.
            if (IsSoundDefined(target)) LoadSound(s.dynamic[target]);
            // An alias takes its target's id once the target is loaded.
            if (alias != s.aliases.end() && !s.registry.count(name))
                if (auto entry = s.registry.find(target); entry != s.registry.end()) s.registry[name] = entry->second;
        }
    }
    TrackTables& k = Tracks();
    CriticalSectionGuard guard(k.lock);
    for (const std::wstring& name : set.m_tracks) {
        if (Stopped(stop)) return;
        if (IsTrackDefined(name)) LoadTrack(k.dynamic[name]);
    }
}

// Images and sounds are compared by definition, not by name. If the set names piece "p1" and
// `keep` names "p2" of the same atlas "A", both resolve to "A" and nothing is released.
void AssetManager::UnloadAssetSet(const AssetSet& set, const AssetSet& keep) {
    {
        ImageTables& t = Images();
        CriticalSectionGuard guard(t.lock);
        std::set<std::wstring> kept;
        for (const std::wstring& name : keep.m_images) kept.insert(ImageDefinitionNameLocked(name));
        for (const std::wstring& name : set.m_images) {
            const std::wstring definition = ImageDefinitionNameLocked(name);
            // The empty name has to be ruled out first: it means there is no stored definition to
            // load the image from again.
            if (!definition.empty() && !kept.count(definition)) ReleaseImageLocked(name);
        }
    }
    {
        SoundTables& s = Sounds();
        CriticalSectionGuard guard(s.lock);
        std::set<std::wstring> kept;
        for (const std::wstring& name : keep.m_sounds) kept.insert(SoundDefinitionNameLocked(name));
        for (const std::wstring& name : set.m_sounds) {
            const std::wstring definition = SoundDefinitionNameLocked(name);
            if (!definition.empty() && !kept.count(definition)) ReleaseSoundLocked(name);
        }
    }
    TrackTables& k = Tracks();
    CriticalSectionGuard guard(k.lock);
    AssetLoaders loaders = CurrentAssetLoaders();
    for (const std::wstring& name : set.m_tracks) {
        auto entry = k.registry.find(name);
        // Tracks have no aliases or atlases, so names are compared directly. A track without a
        // stored definition stays loaded.
        if (entry == k.registry.end() || !k.dynamic.count(name) || keep.m_tracks.count(name)) continue;
        if (entry->second >= 0 && loaders.releaseTrack) loaders.releaseTrack(entry->second);
        k.registry.erase(entry);
    }
}

// Adds to the set without clearing it. The pattern is a plain, case-sensitive substring, not a
// wildcard, and only stored definitions are searched, loaded or not.
void AssetManager::CollectAssetsMatching(AssetSet& set, const std::wstring& pattern) {
    std::string narrow = WideToNarrow(pattern);
    {
        ImageTables& t = Images();
        CriticalSectionGuard guard(t.lock);
        for (const auto& [name, definition] : t.definitions)
            if (definition.path.find(narrow) != std::string::npos) set.m_images.insert(name);
        for (const auto& [piece, atlas] : t.pieceToAtlas) {
            auto definition = t.definitions.find(atlas);
            // A piece matches by its own name or by the path of its atlas, so a pattern found in
            // an atlas's path brings in all its named pieces.
            if (piece.find(pattern) != std::wstring::npos ||
                (definition != t.definitions.end() && definition->second.path.find(narrow) != std::string::npos))
                set.m_images.insert(piece);
        }
    }
    {
        SoundTables& s = Sounds();
        CriticalSectionGuard guard(s.lock);
        for (const auto& [name, definition] : s.dynamic)
            if (definition.path.find(narrow) != std::string::npos) set.m_sounds.insert(name);
    }
    TrackTables& k = Tracks();
    CriticalSectionGuard guard(k.lock);
    for (const auto& [name, definition] : k.dynamic)
        if (definition.path.find(narrow) != std::string::npos) set.m_tracks.insert(name);
}

// Tells whether a stored definition could supply the name, directly or as a piece. Aliases are not
// followed.
bool AssetManager::IsImageDefined(const std::wstring& name, bool skipLoaded) {
    ImageTables& t = Images();
    CriticalSectionGuard guard(t.lock);
    if (skipLoaded && t.registry.count(name)) return false;
    return t.definitions.count(name) || t.pieceToAtlas.count(name);
}

// True only for a sound that can be loaded and is not registered yet, so it turns false after a
// load, even a failed one.
bool AssetManager::IsSoundDefined(const std::wstring& name) {
    SoundTables& s = Sounds();
    CriticalSectionGuard guard(s.lock);
    return !s.registry.count(name) && s.dynamic.count(name);
}

bool AssetManager::IsTrackDefined(const std::wstring& name) {
    TrackTables& k = Tracks();
    CriticalSectionGuard guard(k.lock);
    return !k.registry.count(name) && k.dynamic.count(name);
}

// The lock is held from the lookup to the end of the load, so two threads asking for one name
// cannot both load it. The definition is not stored: once released, the image returns only through
// another call with its path.
Image* AssetManager::GetOrLoadImage(const std::wstring& name, const std::string& path) {
    ImageTables& t = Images();
    CriticalSectionGuard guard(t.lock);
    auto entry = t.registry.find(name);
    if (entry != t.registry.end()) return entry->second;
    ImageDefinition definition;
    definition.path = path;
    definition.name = name;
    LoadImageLocked(definition);
    // Looked up again because LoadImageLocked returns nothing; a missing entry means that the load
    // failed.
    entry = t.registry.find(name);
    return entry == t.registry.end() ? nullptr : entry->second;
}

// Destroys the image at once, with its atlas and all sibling pieces, so pointers obtained earlier
// must no longer be used.
void AssetManager::ReleaseImage(const std::wstring& name) {
    ImageTables& t = Images();
    CriticalSectionGuard guard(t.lock);
    ReleaseImageLocked(name);
}

void AssetManager::LoadSound(const SoundDefinition& definition) {
    SoundTables& s = Sounds();
    CriticalSectionGuard guard(s.lock);
    AssetLoaders loaders = CurrentAssetLoaders();
    bool loaded = loaders.loadSound && loaders.loadSound(definition.id, definition);
    // Must come before the assignment below, which overwrites the old id. The old sound is freed
    // even when the new load failed, and the name then holds -1.
    if (int old = ReplacedId(s.registry, definition.name); old >= 0 && loaders.releaseSound) loaders.releaseSound(old);
    s.registry[definition.name] = loaded ? definition.id : -1;
}

void AssetManager::LoadTrack(const TrackDefinition& definition) {
    TrackTables& k = Tracks();
    CriticalSectionGuard guard(k.lock);
    AssetLoaders loaders = CurrentAssetLoaders();
    // The definition's path has no extension: ".ogg" is tried first and ".mp3" only if that fails.
    bool loaded = loaders.loadTrack && (loaders.loadTrack(definition.id, definition.path + ".ogg", definition.group) ||
                                        loaders.loadTrack(definition.id, definition.path + ".mp3", definition.group));
    if (int old = ReplacedId(k.registry, definition.name); old >= 0 && loaders.releaseTrack) loaders.releaseTrack(old);
    k.registry[definition.name] = loaded ? definition.id : -1;
}

// The lock covers the lookup only. The registry keeps ownership, and the pointer is good until the
// image is released.
Image* AssetManager::GetImage(const std::wstring& name) {
    ImageTables& t = Images();
    CriticalSectionGuard guard(t.lock);
    auto entry = t.registry.find(name);
    return entry == t.registry.end() ? nullptr : entry->second;
}

// Returns -1 both for an unknown name and for a sound whose load failed.
int AssetManager::GetSoundId(const std::wstring& name) {
    SoundTables& s = Sounds();
    CriticalSectionGuard guard(s.lock);
    auto entry = s.registry.find(name);
    return entry == s.registry.end() ? -1 : entry->second;
}

int AssetManager::GetTrackId(const std::wstring& name) {
    TrackTables& k = Tracks();
    CriticalSectionGuard guard(k.lock);
    auto entry = k.registry.find(name);
    return entry == k.registry.end() ? -1 : entry->second;
}

namespace {

// "image", "sound" and "track" in expressions read the registries.
class AssetRegistryService final : public AssetService {
public:
    // The qualified name is needed: a plain GetImage would find this method again and recurse
    // without end.
    Image* GetImage(const std::wstring& name) override { return AssetManager::GetImage(name); }
    int GetSoundId(const std::wstring& name) override { return AssetManager::GetSoundId(name); }
    int GetTrackId(const std::wstring& name) override { return AssetManager::GetTrackId(name); }
};

}  // namespace

AssetService& GetAssetRegistryService() {
    static AssetRegistryService service;
    return service;
}
