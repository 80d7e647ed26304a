// The folders of app/ and platform/ are layers: each is one library, and the includes between
// them point one way. A folder that includes another which (directly or through others)
// includes it back fails here, with the #include lines that close the loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// One #include of a header in another folder: where it stands and what it names.
struct Include {
    std::string file;    // relative to the source root
    std::string header;  // as written, relative to the source root
};

// Folder (relative to the root) -> folder it includes -> the first include that does so.
using FolderGraph = std::map<std::string, std::map<std::string, Include>>;

// The path inside the quotes of an `#include "..."` line, or empty.
std::string quotedInclude(const std::string& line) {
    auto at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return {};
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return {};
    const auto open = line.find('"', at + 7);
    if (open == std::string::npos) return {};
    const auto close = line.find('"', open + 1);
    if (close == std::string::npos) return {};
    return line.substr(open + 1, close - open - 1);
}

bool underRoots(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& r) { return path.rfind(r + "/", 0) == 0; });
}

// Scans every .h and .cpp under `roots` (folders of `sourceRoot`) for includes of headers
// in another folder under the same roots.
FolderGraph scan(const fs::path& sourceRoot, const std::vector<std::string>& roots, int* filesSeen = nullptr) {
    FolderGraph graph;
    int files = 0;
    for (const auto& root : roots) {
        if (!fs::is_directory(sourceRoot / root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(sourceRoot / root)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            ++files;
            const std::string file = entry.path().lexically_relative(sourceRoot).generic_string();
            const std::string folder = fs::path(file).parent_path().generic_string();
            graph[folder];
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                const std::string header = quotedInclude(line);
                if (header.empty() || !underRoots(header, roots)) continue;
                const std::string target = fs::path(header).parent_path().generic_string();
                if (target == folder) continue;
                graph[folder].try_emplace(target, Include{file, header});
            }
        }
    }
    if (filesSeen != nullptr) *filesSeen = files;
    return graph;
}

// Every loop among the folders, each as a description of the includes that close it; empty when
// the includes point one way. Tarjan's strongly connected components, then one include per
// edge inside each component.
std::vector<std::string> loops(const FolderGraph& graph) {
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (auto it = graph.find(v); it != graph.end()) {
            for (const auto& [w, include] : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        if (component.size() > 1) components.push_back(component);
    };
    for (const auto& [folder, edges] : graph) {
        if (!index.count(folder)) visit(folder);
    }

    std::vector<std::string> found;
    for (auto& component : components) {
        std::sort(component.begin(), component.end());
        const std::set<std::string> members(component.begin(), component.end());
        std::string text = "these folders include each other:";
        for (const auto& folder : component) text += " " + folder;
        for (const auto& folder : component) {
            for (const auto& [target, include] : graph.at(folder)) {
                if (members.count(target)) text += "\n  " + include.file + " includes " + include.header;
            }
        }
        found.push_back(text);
    }
    return found;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

struct ScratchTree : ::testing::Test {
    fs::path root = fs::temp_directory_path() / ("keepsake-layers-" + std::to_string(::getpid()));
    void TearDown() override { fs::remove_all(root); }
    void write(const std::string& file, const std::string& text) { testsupport::writeFile(root / file, text); }
};

}  // namespace

TEST(Layers, appAndPlatformFoldersIncludeOneWay) {
    int files = 0;
    const auto graph = scan(KEEPSAKE_SOURCE_DIR, {"app", "platform"}, &files);
    ASSERT_GT(files, 100) << "the scan did not find the sources under " << KEEPSAKE_SOURCE_DIR;
    ASSERT_TRUE(graph.count("platform/ui/view"));
    ASSERT_TRUE(graph.at("app/screens").count("platform/ui/view"));
    const auto found = loops(graph);
    EXPECT_TRUE(found.empty()) << joined(found);
}

TEST_F(ScratchTree, twoFoldersThatIncludeEachOtherAreReported) {
    write("app/a/A.h", "#pragma once\n#include \"app/b/B.h\"\n");
    write("app/b/B.cpp", "#include \"app/b/B.h\"\n  #  include \"app/a/A.h\"  // back up\n");
    write("app/b/B.h", "#pragma once\n#include <vector>\n");
    const auto found = loops(scan(root, {"app"}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("app/a app/b"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("app/b/B.cpp includes app/a/A.h"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("app/a/A.h includes app/b/B.h"), std::string::npos) << found[0];
}

TEST_F(ScratchTree, aLoopThroughThreeFoldersIsReported) {
    write("platform/a/A.h", "#include \"platform/b/B.h\"\n");
    write("platform/b/B.h", "#include \"platform/c/C.h\"\n");
    write("platform/c/C.cpp", "#include \"platform/a/A.h\"\n");
    const auto found = loops(scan(root, {"platform"}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("platform/a platform/b platform/c"), std::string::npos) << found[0];
}

TEST_F(ScratchTree, includesThatPointOneWayPass) {
    write("app/top/Top.cpp", "#include \"app/top/Top.h\"\n#include \"app/low/Low.h\"\n#include \"platform/x/X.h\"\n");
    write("app/top/Top.h", "#include \"app/low/Low.h\"\n");
    write("app/low/Low.h", "#include \"platform/x/X.h\"\n// #include \"app/top/Top.h\" is not a line that includes\n");
    write("app/low/sub/Sub.h", "#include \"app/low/Low.h\"\n");
    write("app/low/Low.cpp", "#include <app/top/Top.h>\n");  // not a project include
    EXPECT_TRUE(loops(scan(root, {"app", "platform"})).empty());
}
