#pragma once
#include <bit>
#include <cstdint>
#include <string>

#include "core/Color.h"

class DynamicWidget;
class Image;
class ExtendedPropertyInterface;

// The one dynamically typed value of the scripting layer: bool, int, real (float), owned string,
// owned colour, or a non-owning pointer to a widget, an image or a property object. Conversions,
// comparisons and arithmetic follow fixed rules that scripts observe.
class PropertyValue {
public:
    enum Tag : int32_t { kBool = 0, kInt, kReal, kString, kColor, kWidget, kImage, kObject };
    // A string value longer than this is cut to it: no script can make one that fills memory.
    static constexpr size_t kMaxStringLength = size_t{1} << 20;
    // Characters of the string values made on this thread so far, and the strings cut to
    // kMaxStringLength: counters that a caller reads before and after a piece of work, to weigh
    // its cost and to tell of a cut.
    // Inline: the script interpreter reads both for every command it runs.
    static uint64_t CharactersMade() { return s_charactersMade; }
    static uint64_t StringsCut() { return s_stringsCut; }

    PropertyValue() = default;
    PropertyValue(bool value) : m_tag(kBool) { m_bits = value ? 1 : 0; }
    PropertyValue(int value) : m_tag(kInt) { m_bits = static_cast<uint32_t>(value); }
    PropertyValue(float value) : m_tag(kReal) { m_bits = std::bit_cast<uint32_t>(value); }
    PropertyValue(double value) : PropertyValue(static_cast<float>(value)) {}
    PropertyValue(const std::wstring& text);
    PropertyValue(std::wstring&& text);
    PropertyValue(const wchar_t* text);
    PropertyValue(wchar_t ch);
    PropertyValue(const Color& color);
    // A widget kept in a value is its address and its id: resolved at use (ToWidget), a widget that
    // died reads as null even when a new one took its address. Id 0 checks the address alone.
    PropertyValue(DynamicWidget* widget) : m_tag(kWidget) { SetPointer(widget); }
    PropertyValue(DynamicWidget* widget, int widgetId) : m_tag(kWidget), m_widgetId(widgetId) { SetPointer(widget); }
    PropertyValue(Image* image) : m_tag(kImage) { SetPointer(image); }
    PropertyValue(ExtendedPropertyInterface* object) : m_tag(kObject) { SetPointer(object); }
    // A narrow literal would otherwise become a bool through the pointer conversion.
    PropertyValue(const char*) = delete;

    PropertyValue(const PropertyValue& other) : m_bits(other.m_bits), m_tag(other.m_tag), m_widgetId(other.m_widgetId) {
        if (Owns()) CopyOwned(other);
    }
    PropertyValue(PropertyValue&& other) noexcept : m_bits(other.m_bits), m_tag(other.m_tag), m_widgetId(other.m_widgetId) {
        other.m_bits = 0;
        other.m_tag = kInt;
    }
    PropertyValue& operator=(const PropertyValue& other) {
        if (!Owns() && !other.Owns()) {
            m_bits = other.m_bits;
            m_tag = other.m_tag;
            m_widgetId = other.m_widgetId;
            return *this;
        }
        return AssignSlow(other);
    }
    PropertyValue& operator=(PropertyValue&& other) noexcept {
        if (this == &other) return *this;
        if (Owns()) Release();
        m_bits = other.m_bits;
        m_tag = other.m_tag;
        m_widgetId = other.m_widgetId;
        other.m_bits = 0;
        other.m_tag = kInt;
        return *this;
    }
    ~PropertyValue() {
        if (Owns()) Release();
    }

    Tag GetTag() const { return m_tag; }
    bool IsObject() const { return m_tag >= kWidget; }
    bool IsString() const { return m_tag == kString; }
    bool IsReal() const { return m_tag == kReal; }

    int ToInt() const { return m_tag == kInt ? LowWord() : ToIntSlow(); }
    float ToReal() const {
        if (m_tag == kReal) return RealPayload();
        return m_tag == kInt ? static_cast<float>(LowWord()) : ToRealSlow();
    }
    bool ToBool() const { return m_tag <= kInt ? (m_tag == kInt ? LowWord() != 0 : (m_bits & 0xFF) != 0) : ToBoolSlow(); }
    std::wstring ToString() const;
    // First character of a string value; 0 for an empty string or another tag.
    wchar_t ToChar() const;
    // The colour of a colour value; a default colour for another tag.
    Color ToColor() const;
    // The widget, asked of the script object service whether it still lives; null for another tag.
    DynamicWidget* ToWidget() const { return m_tag == kWidget ? ResolveWidget() : nullptr; }
    // The address and id as kept, for the service that resolves them.
    DynamicWidget* WidgetAddress() const { return m_tag == kWidget ? Pointer<DynamicWidget>() : nullptr; }
    int WidgetId() const { return m_tag == kWidget ? m_widgetId : 0; }
    Image* ToImage() const { return m_tag == kImage ? Pointer<Image>() : nullptr; }
    ExtendedPropertyInterface* ToPropertyInterface() const;
    // The payload unchanged: the value, or the address for pointer tags.
    uint64_t GetRawPayload() const { return m_bits; }
    // The string view in one of 16 rotating slots (per thread); valid for the next 15 calls.
    const wchar_t* ToCString() const;
    // Direct access for hot paths that already checked the tag.
    const std::wstring& StringRef() const { return *Pointer<std::wstring>(); }
    int IntPayload() const { return LowWord(); }
    // Replace the value in place, without a temporary.
    void SetInt(int value) { SetPlain(kInt, static_cast<uint32_t>(value)); }
    void SetReal(float value) { SetPlain(kReal, std::bit_cast<uint32_t>(value)); }
    void SetBool(bool value) { SetPlain(kBool, value ? 1u : 0u); }
    // A bool, int or real as GetTag and GetRawPayload give it, kept whole by a runner in registers.
    void SetNumber(Tag tag, uint64_t bits) {
        if (Owns()) Release();
        m_bits = bits;
        m_tag = tag;
    }
    float RealPayload() const { return std::bit_cast<float>(static_cast<uint32_t>(m_bits)); }

    bool operator==(const PropertyValue& other) const;
    bool operator!=(const PropertyValue& other) const { return !(*this == other); }
    bool operator==(const wchar_t* text) const { return *this == PropertyValue(text); }
    bool operator<(const PropertyValue& other) const;
    bool operator>(const PropertyValue& other) const;
    bool operator<=(const PropertyValue& other) const;
    bool operator>=(const PropertyValue& other) const;

    PropertyValue operator+(const PropertyValue& other) const;
    PropertyValue operator-(const PropertyValue& other) const;
    PropertyValue operator*(const PropertyValue& other) const;
    // Integer division by 0 gives 0 and INT_MIN / -1 gives INT_MIN; reals follow IEEE.
    PropertyValue operator/(const PropertyValue& other) const;
    PropertyValue Negate() const;

private:
    friend struct PropertyValueCounters;
    static inline thread_local uint64_t s_charactersMade = 0;
    static inline thread_local uint64_t s_stringsCut = 0;

    template <class T>
    void SetPointer(T* p) {
        m_bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    }
    template <class T>
    T* Pointer() const {
        return reinterpret_cast<T*>(static_cast<uintptr_t>(m_bits));
    }
    DynamicWidget* ResolveWidget() const;
    int32_t LowWord() const { return static_cast<int32_t>(static_cast<uint32_t>(m_bits)); }
    // The int view widened so that pointers compare by their full address.
    int64_t WideInt() const;
    void SetPlain(Tag tag, uint32_t bits) {
        if (Owns()) Release();
        m_bits = bits;
        m_tag = tag;
    }
    int ToIntSlow() const;
    float ToRealSlow() const;
    bool ToBoolSlow() const;
    // kString and kColor are adjacent: one unsigned comparison.
    bool Owns() const { return static_cast<uint32_t>(m_tag) - kString <= kColor - kString; }
    void Release();
    void CopyOwned(const PropertyValue& other);
    PropertyValue& AssignSlow(const PropertyValue& other);

    uint64_t m_bits = 0;
    Tag m_tag = kInt;
    int m_widgetId = 0;
};
