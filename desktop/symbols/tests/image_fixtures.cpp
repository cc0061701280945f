#include "image_fixtures.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace kinglet::symbols::testing {

const FixtureFunction& FixtureImage::function(const std::string& functionName) const {
    for (const auto& f : functions) {
        if (f.name == functionName)
            return f;
    }
    throw std::runtime_error("no function " + functionName + " in " + name);
}

ImageFixtures::ImageFixtures(const std::string& arch)
    : m_folder(std::filesystem::path(KINGLET_IMAGES_DIR) / arch) {
    std::ifstream in(m_folder / "images.json");
    if (!in)
        throw std::runtime_error("no image manifest in " + m_folder.string());
    auto manifest = nlohmann::json::parse(in);
    for (const auto& entry : manifest.at("images")) {
        FixtureImage image;
        image.name = entry.at("name");
        image.path = m_folder / entry.at("path").get<std::string>();
        image.preferredBase = entry.at("preferred_base");
        image.sizeOfImage = entry.at("size_of_image");
        for (const auto& f : entry.at("functions")) {
            FixtureFunction function{
                f.at("name"), f.at("rva"), f.at("length"), f.value("file", std::string()), {}};
            for (const auto& line : f.value("lines", nlohmann::json::array()))
                function.lines.push_back({line.at("rva"), line.at("line")});
            for (const auto& call : f.value("calls", nlohmann::json::array()))
                function.returnAddresses.push_back(call.at("return_rva"));
            image.functions.push_back(function);
        }
        for (const auto& e : entry.at("exports"))
            image.exports[e.at("name")] = e.at("rva");
        for (const auto& f : entry.at("functions_without_lines")) {
            image.functionsWithoutLines.push_back({f.at("name"), f.at("rva"),
                                                   f.value("lines_end_before", 0u),
                                                   f.value("function_before", std::string())});
        }
        m_images.push_back(std::move(image));
    }
}

const FixtureImage& ImageFixtures::image(const std::string& name) const {
    for (const auto& image : m_images) {
        if (image.name == name)
            return image;
    }
    throw std::runtime_error("no image " + name + " in " + m_folder.string());
}

TempFolder::TempFolder() {
    std::random_device random;
    // Two random numbers make it unlikely that tests running at the same time share a folder.
    m_path = std::filesystem::temp_directory_path() /
             ("kinglet-symbols-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
    // With an error code, a file system error during removal is dropped instead of being thrown
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace kinglet::symbols::testing
