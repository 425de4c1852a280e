#include "archiver/mime/parameters.h"

#include <map>
#include <optional>

#include "archiver/mime/ascii.h"

namespace tolvane::archiver::mime {
namespace {

// What a raw parameter's name says of its RFC 2231 form.
struct NameForm {
    std::string_view base;
    enum Kind { Plain, Whole, Section } kind = Plain;
    std::size_t section = 0;
    bool encoded = false;   // percent-encoded: "name*" or "name*N*"
    bool tooLarge = false;  // a section number at kMaxSections or above
};

NameForm FormOf(std::string_view name) {
    const std::size_t star = name.find('*');
    if (star == std::string_view::npos || star == 0) return {name};
    NameForm form{name.substr(0, star)};
    std::string_view rest = name.substr(star + 1);
    if (rest.empty()) {
        form.kind = NameForm::Whole;
        form.encoded = true;
        return form;
    }
    if (rest.back() == '*') {
        form.encoded = true;
        rest.remove_suffix(1);
    }
    if (rest.empty()) return {name};
    std::size_t number = 0;
    for (const char c : rest) {
        if (!IsDigit(c)) return {name};  // "name*x": no RFC 2231 form, a name of its own
        if (number < kMaxSections) number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    form.kind = NameForm::Section;
    form.section = number;
    form.tooLarge = number >= kMaxSections;
    return form;
}

// charset'language'rest of an encoded whole value or section 0.
void TakePrefix(std::string_view& text, ParameterValue& value) {
    const std::size_t first = text.find('\'');
    if (first == std::string_view::npos) return;
    const std::size_t second = text.find('\'', first + 1);
    if (second == std::string_view::npos) return;
    value.charset = std::string(text.substr(0, first));
    value.language = std::string(text.substr(first + 1, second - first - 1));
    text.remove_prefix(second + 1);
}

// Everything given under one base name.
struct Gathered {
    std::optional<std::size_t> plain;   // index into the raw parameters
    std::optional<std::size_t> whole;
    std::vector<std::optional<std::size_t>> sections;  // by section number
    bool repeated = false;
};

ParameterValue FromPlain(const RawParameter& raw) { return {raw.value, {}, {}, false, raw.hasValue}; }

ParameterValue FromWhole(const RawParameter& raw, Defects& defects) {
    ParameterValue value{{}, {}, {}, true, raw.hasValue};
    std::string_view text = raw.value;
    TakePrefix(text, value);
    value.bytes = PercentDecoded(text, defects);
    return value;
}

ParameterValue FromSections(std::span<const RawParameter> raw, const Gathered& gathered, Defects& defects) {
    ParameterValue value{{}, {}, {}, true, true};
    bool gap = false;
    for (std::size_t number = 0; number < gathered.sections.size(); ++number) {
        if (!gathered.sections[number]) {
            gap = true;
            continue;
        }
        const RawParameter& section = raw[*gathered.sections[number]];
        std::string_view text = section.value;
        const bool encoded = section.name.back() == '*';
        if (number == 0 && encoded) TakePrefix(text, value);
        value.bytes += encoded ? PercentDecoded(text, defects) : std::string(text);
    }
    if (gap) defects.Add(Defect::MissingSection);
    return value;
}

}  // namespace

std::string PercentDecoded(std::string_view text, Defects& defects) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
                bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
                continue;
            }
            defects.Add(Defect::BadPercentEncoding);
        }
        bytes += text[i];
    }
    return bytes;
}

Parameters::Parameters(std::span<const RawParameter> raw, Defects& defects) {
    std::map<std::string_view, Gathered> byName;
    std::vector<std::string_view> order;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const NameForm form = FormOf(raw[i].name);
        auto [place, added] = byName.try_emplace(form.base);
        if (added) order.push_back(form.base);
        Gathered& gathered = place->second;
        std::optional<std::size_t>* slot = nullptr;
        if (form.kind == NameForm::Plain) {
            slot = &gathered.plain;
        } else if (form.kind == NameForm::Whole) {
            slot = &gathered.whole;
        } else if (form.tooLarge) {
            defects.Add(Defect::SectionNumberTooLarge);
            continue;
        } else {
            if (gathered.sections.size() <= form.section) gathered.sections.resize(form.section + 1);
            slot = &gathered.sections[form.section];
        }
        if (*slot)
            gathered.repeated = true;
        else
            *slot = i;
    }
    for (const std::string_view name : order) {
        const Gathered& gathered = byName.at(name);
        const int forms = gathered.plain.has_value() + gathered.whole.has_value() + !gathered.sections.empty();
        if (gathered.repeated || forms > 1) defects.Add(Defect::RepeatedParameter);
        ParameterValue value;
        if (gathered.whole)
            value = FromWhole(raw[*gathered.whole], defects);
        else if (!gathered.sections.empty())
            value = FromSections(raw, gathered, defects);
        else if (gathered.plain)
            value = FromPlain(raw[*gathered.plain]);
        else
            continue;  // only sections too large
        parameters_.push_back({std::string(name), std::move(value)});
    }
}

const ParameterValue* Parameters::Find(std::string_view name) const {
    for (const Parameter& parameter : parameters_)
        if (EqualsNoCase(parameter.name, name)) return &parameter.value;
    return nullptr;
}

}  // namespace tolvane::archiver::mime
