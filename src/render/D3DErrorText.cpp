/*
 * Turns a result code into readable text by searching a fixed table, and falls back to the bare
 * hex number for a code without an entry. The table is keyed by the unsigned form of the codes,
 * which is why the signed result is converted before the search.
 */
#include <cstdio>

#include "render/D3DInterface.h"

namespace d3d = platform::sw3d;

namespace {

// The text points at a string literal, so the table owns no memory and can be built at compile
// time.
struct ErrorText {
    uint32_t code;
    const char* text;
};

// Sound-device codes share the table: the same check reports both.
constexpr ErrorText kErrorTexts[] = {
    {0, "No error occurred."},
    {0x8007000Eu, "Direct3D could not allocate sufficient memory to complete the call."},
    {0x80070057u, "An invalid parameter was passed to the returning function "},
    {0x80004005u, "DSERR_GENERIC"},
    {0x80004002u, "DSERR_NOINTERFACE"},
    {0x80040110u, "DSERR_NOAGGREGATION"},
    {0x8876017Cu, "Direct3D does not have enough display memory to perform the operation."},
    {0x88760818u, "The pixel format of the texture surface is not valid."},
    {0x88760819u, "The device does not support a specified texture-blending operation for color values."},
    {0x8876081Au, "The device does not support a specified texture-blending argument for color values."},
    {0x8876081Bu, "The device does not support a specified texture-blending operation for the alpha channel."},
    {0x8876081Cu, "The device does not support a specified texture-blending argument for the alpha channel."},
    {0x8876081Du, "The application is requesting more texture-filtering operations than the device supports."},
    {0x8876081Eu, "The current texture filters cannot be used together."},
    {0x8876081Fu, "The device does not support the specified texture factor value."},
    {0x88760821u, "The currently set render states cannot be used together."},
    {0x88760822u, "The device does not support the specified texture filter."},
    {0x88760826u,
     "The current textures cannot be used simultaneously. This generally occurs when a multitexture device requires "
     "that all palletized textures simultaneously enabled also share the same palette."},
    {0x88760827u, "Internal driver error."},
    {0x88760866u, "The requested item was not found."},
    {0x88760867u, "There is more data available than the specified buffer size can hold."},
    {0x88760868u, "The device is lost and cannot be restored at the current time, so rendering is not possible."},
    {0x88760869u, "The device cannot be reset."},
    {0x8876086Au, "This device does not support the queried technique."},
    {0x8876086Bu, "The requested device type is not valid."},
    {0x8876086Cu, "The method call is invalid. For example, a method's parameter may have an invalid value."},
    {0x88760B59u, "The data is invalid."},
    {0x8878000Au, "DSERR_ALLOCATED"},
    {0x8878001Eu, "DSERR_CONTROLUNAVAIL"},
    {0x88780032u, "DSERR_INVALIDCALL"},
    {0x88780046u, "DSERR_PRIOLEVELNEEDED"},
    {0x88780064u, "DSERR_BADFORMAT"},
    {0x88780078u, "DSERR_NODRIVER"},
    {0x88780082u, "DSERR_ALREADYINITIALIZED"},
    {0x88780096u, "DSERR_BUFFERLOST"},
    {0x887800A0u, "DSERR_OTHERAPPHASPRIO"},
    {0x887800AAu, "DSERR_UNINITIALIZED"},
};
// Adding or removing an entry stops the build until this number is changed too, so a row cannot
// vanish unnoticed.
static_assert(std::size(kErrorTexts) == 37);

}  // namespace

// Codes shared with sound devices have a single entry, so kErrFail gives "DSERR_GENERIC" whichever
// device reported it. The result is a copy that the caller owns.
std::string D3DInterface::GetDirectXErrorString(d3d::Result hr) {
    // Gives back the written bits: kErrInvalidCall is negative as a Result but matches the row
    // 0x8876086C here.
    const auto code = static_cast<uint32_t>(hr);
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code) return e.text;
    // Eight hex digits and the terminator are the most a 32-bit code needs, so 16 bytes cannot be
    // cut short.
    char hex[16];
    // Lower case, with no prefix or leading zeros: 0x8876ABCD gives "8876abcd", and 1 gives "1".
    std::snprintf(hex, sizeof hex, "%x", code);
    return hex;
}
