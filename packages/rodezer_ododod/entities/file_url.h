#pragma once

#include "rodezer_ododod/entities/payload_record.h"

namespace rodezer_ododod {

// A public file of the order, such as the receipt ("ticket").
class FileUrl final : public PayloadRecord<FileUrl> {
public:
    static constexpr std::string_view className = "FileUrl";

    FileUrl() = default;
    explicit FileUrl(const vn_json::Json& json) { readFields(json); }

    QString type;
    QString url;

    static constexpr auto fields() {
        return std::tuple{field("type", &FileUrl::type), field("url", &FileUrl::url)};
    }

    friend bool operator==(const FileUrl&, const FileUrl&) = default;
};

} // namespace rodezer_ododod
