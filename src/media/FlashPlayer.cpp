/*
 * Records where a movie lies but plays nothing; both constructor pointers are borrowed.
 */
#include "media/FlashPlayer.h"

#include <filesystem>
#include <system_error>

#include "core/FileUtil.h"

FlashPlayer::FlashPlayer(FlashListener* listener, ImageSurface* surface) : m_listener(listener), m_surface(surface) {}

bool FlashPlayer::LoadMovie(const std::string& path) {
    // The error-code form reports a failed lookup as an empty path instead of throwing.
    std::error_code error;
    const std::string directory = std::filesystem::current_path(error).string();
    m_moviePath = ResolvePath(path, directory);
    return false;
}

bool FlashPlayer::Draw() { return m_surface != nullptr; }
