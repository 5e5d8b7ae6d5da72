#pragma once
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Color.h"
#include "core/Matrix4.h"
#include "core/Rect.h"
#include "render/DrawMode.h"

class ImageSurface;

// One queued image draw, in destination pixels, already cut by the clip.
struct ImageDrawCommand {
    bool positionForm = true;  // false: the matrix form, centred on (x, y)
    float x = 0, y = 0;
    FRect source;
    Color color;
    Matrix4 matrix;  // matrix form only
};

// One queued draw with a second texture, cut by the clip like the first.
struct MaskedImageDrawCommand {
    float x = 0, y = 0;
    FRect source;
    FRect secondSource;
    Color color;
};

// Values by key in the order their keys first came. Replays must not depend on where the heap put
// an image, so keys are never ordered by their pointer.
template <class Key, class Value>
class IssueOrderedMap {
public:
    Value& operator[](const Key& key) {
        const auto [it, added] = m_index.try_emplace(key, m_entries.size());
        if (added) m_entries.emplace_back(key, Value());
        return m_entries[it->second].second;
    }
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<std::pair<Key, Value>> m_entries;
    std::unordered_map<Key, size_t> m_index;
};

// The draws of one image: plain ones, and those over each second image.
struct ImageBatch {
    std::vector<ImageDrawCommand> commands;
    IssueOrderedMap<ImageSurface*, std::vector<MaskedImageDrawCommand>> masks;
};

// The draws a batching Graphics holds back: by batch layer and draw mode, both ascending, then by
// image in the order each image was first drawn.
class DrawBatchTable {
public:
    using Images = IssueOrderedMap<ImageSurface*, ImageBatch>;
    using Modes = std::map<DrawMode, Images>;

    ImageBatch& At(int32_t layer, DrawMode mode, ImageSurface* surface) {
        // Draws come in runs of one layer and mode, and glyphs in runs of one image: those are found
        // without the lookups.
        if (!m_last || layer != m_lastLayer || mode != m_lastMode) {
            m_last = &m_layers[layer][mode];
            m_lastLayer = layer;
            m_lastMode = mode;
            m_lastBatch = nullptr;
        }
        if (!m_lastBatch || surface != m_lastSurface) {
            // Adding an image may move the others' batches, but only here, where the pointer is taken anew.
            m_lastBatch = &(*m_last)[surface];
            m_lastSurface = surface;
            if (m_lastBatch->commands.capacity() == 0 && !m_spare.empty()) {
                m_lastBatch->commands = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        return *m_lastBatch;
    }
    bool Empty() const { return m_layers.empty(); }
    void Clear() {
        // The command lists are kept for the next batches: a text draw is flushed at its end, and the
        // next would grow its list again from nothing.
        for (auto& [layer, modes] : m_layers)
            for (auto& [mode, images] : modes)
                for (auto& [surface, batch] : images)
                    if (m_spare.size() < kSpareLists && batch.commands.capacity() > 0) {
                        batch.commands.clear();
                        m_spare.push_back(std::move(batch.commands));
                    }
        m_layers.clear();
        m_last = nullptr;
        m_lastBatch = nullptr;
    }
    std::map<int32_t, Modes>& Layers() { return m_layers; }

private:
    std::map<int32_t, Modes> m_layers;
    Images* m_last = nullptr;  // map nodes stay where they are
    int32_t m_lastLayer = 0;
    DrawMode m_lastMode = DrawMode::Normal;
    ImageBatch* m_lastBatch = nullptr;  // in *m_last
    ImageSurface* m_lastSurface = nullptr;
    static constexpr size_t kSpareLists = 8;
    std::vector<std::vector<ImageDrawCommand>> m_spare;
};
