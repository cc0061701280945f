#pragma once
// A field of a profile's JSON document, with its path for the messages that
// refuse it: "device.json: field 'processes[3].threads' has value ...; expected ...".

#include "kinglet/emulator/profiles/profile.h"
#include "kinglet/protocol/text.h"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kinglet::emulator::profile_json {

using nlohmann::json;

class Field {
public:
    Field(const json& value, std::string path) : m_value(value), m_path(std::move(path)) {}

    const json& value() const { return m_value; }
    const std::string& path() const { return m_path; }

    [[noreturn]] void fail(const std::string& expected) const {
        throw ProfileError("device.json: field '" + m_path + "' has value " + shown() +
                           "; expected " + expected);
    }

    // An object whose keys must all be among `known`.
    void requireObject(std::initializer_list<const char*> known) const {
        if (!m_value.is_object())
            fail("an object");
        for (const auto& item : m_value.items()) {
            const std::string& key = item.key();
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; })) {
                std::string list;
                for (const char* k : known)
                    list += std::string(list.empty() ? "" : ", ") + k;
                throw ProfileError("device.json: field '" + join(key) +
                                   "' is not known; expected one of: " + list);
            }
        }
    }
    bool has(const char* key) const { return m_value.contains(key); }
    Field operator[](const char* key) const {
        static const json missing;
        return Field(m_value.contains(key) ? m_value.at(key) : missing, join(key));
    }
    std::vector<Field> items() const {
        if (!m_value.is_array())
            fail("an array");
        std::vector<Field> out;
        for (size_t i = 0; i < m_value.size(); ++i)
            out.emplace_back(m_value[i], m_path + "[" + std::to_string(i) + "]");
        return out;
    }

    std::string string() const {
        if (!m_value.is_string())
            fail("a string");
        return m_value.get<std::string>();
    }
    std::string nonEmptyString() const {
        std::string text = string();
        if (text.empty())
            fail("a non-empty string");
        return text;
    }
    std::u16string text() const { return protocol::Utf8ToUtf16(string()); }
    bool boolean() const {
        if (!m_value.is_boolean())
            fail("true or false");
        return m_value.get<bool>();
    }
    // An integer, or a string "0x..." holding one, from `low` to `high`.
    uint64_t number(uint64_t low, uint64_t high) const {
        const std::string range =
            "an integer from " + std::to_string(low) + " to " + std::to_string(high);
        uint64_t n = 0;
        if (m_value.is_number_unsigned()) {
            n = m_value.get<uint64_t>();
        } else if (m_value.is_string()) {
            const std::string s = m_value.get<std::string>();
            size_t used = 0;
            try {
                n = std::stoull(s, &used, 0);
            } catch (const std::exception&) {
                fail(range);
            }
            if (used != s.size())
                fail(range);
        } else {
            fail(range);
        }
        if (n < low || n > high)
            fail(range);
        return n;
    }
    std::string oneOf(std::initializer_list<const char*> allowed) const {
        const std::string s = m_value.is_string() ? m_value.get<std::string>() : std::string();
        for (const char* a : allowed)
            if (s == a)
                return s;
        std::string list;
        for (const char* a : allowed)
            list += std::string(list.empty() ? "" : ", ") + "\"" + a + "\"";
        fail("one of " + list);
    }

    // Optional members with defaults.
    template <class T> T numberOr(const char* key, T fallback, uint64_t low, uint64_t high) const {
        return has(key) ? static_cast<T>((*this)[key].number(low, high)) : fallback;
    }
    bool boolOr(const char* key, bool fallback) const {
        return has(key) ? (*this)[key].boolean() : fallback;
    }
    std::u16string textOr(const char* key, std::u16string fallback) const {
        return has(key) ? (*this)[key].text() : fallback;
    }

private:
    std::string join(const std::string& key) const {
        return m_path.empty() ? key : m_path + "." + key;
    }
    std::string shown() const {
        if (m_value.is_null())
            return "(missing)";
        std::string dumped = m_value.dump();
        return dumped.size() > 60 ? dumped.substr(0, 57) + "..." : dumped;
    }

    const json& m_value;
    std::string m_path;
};

} // namespace kinglet::emulator::profile_json
