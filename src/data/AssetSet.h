#pragma once
#include <cstdint>
#include <set>
#include <string>

// The unit of on-demand loading: the names of images, sounds and tracks that must be resident.
struct AssetSet {
    // Set by the asset collector on every set it walks into: a record's cache with it is not walked
    // again.
    static constexpr uint8_t kCollected = 0x01;

    uint8_t m_flags = 0;
    std::set<std::wstring> m_images;
    std::set<std::wstring> m_sounds;
    std::set<std::wstring> m_tracks;

    bool IsCollected() const { return (m_flags & kCollected) != 0; }
    bool IsEmpty() const { return m_images.empty() && m_sounds.empty() && m_tracks.empty(); }
};
