#pragma once
#include <memory>
#include <string>
#include <vector>

// One value of a description-file command: a single token or a parenthesised list of values.
class DataElement {
public:
    explicit DataElement(bool isList) : m_isList(isList) {}
    virtual ~DataElement() = default;
    virtual std::unique_ptr<DataElement> Duplicate() const = 0;

    bool IsList() const { return m_isList; }

protected:
    DataElement(const DataElement&) = default;
    DataElement& operator=(const DataElement&) = default;

private:
    bool m_isList;
};

// A token exactly as it stood in the command, quotes included.
class SingleDataElement : public DataElement {
public:
    explicit SingleDataElement(std::wstring text = std::wstring()) : DataElement(false), m_string(std::move(text)) {}
    std::unique_ptr<DataElement> Duplicate() const override;

    std::wstring m_string;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    ListDataElement(const ListDataElement& other);
    // Replaces the elements by duplicates of the other list's.
    ListDataElement& operator=(const ListDataElement& other);
    ListDataElement(ListDataElement&&) = default;
    ListDataElement& operator=(ListDataElement&&) = default;
    std::unique_ptr<DataElement> Duplicate() const override;

    std::vector<std::unique_ptr<DataElement>> m_elements;
};
