// The program's own libraries are the ones it loads, whatever the library search path of the
// environment says: with LD_LIBRARY_PATH naming a folder that holds a marked stand-in of the
// serial library, a folder with copies of the real libraries, and an empty entry (the current
// folder, which holds the marked stand-in too), the port tests still pass and the marked
// library is never loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "tests/common/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMarkVariable = "ZV_TEST_LIBRARY_MARK";

// Runs program with args in folder `cwd`, with the extra environment entries; its exit status.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::vector<std::string>& environment) {
    std::vector<std::string> env = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "LD_LIBRARY_PATH" || name == kMarkVariable) continue;
        env.push_back(entry);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(LibraryFolder, SearchPathInTheEnvironmentNeverReplacesTheProgramsLibraries) {
    TempDir temp;
    const std::string marked = std::string(ZV_MARKED_LIBRARY_DIR) + "/libzvcom.so";
    const std::string mark = temp.File("mark");
    ASSERT_TRUE(fs::exists(marked));

    // The mark works: the stand-in, once loaded, says so.
    setenv(kMarkVariable, mark.c_str(), 1);
    void* loaded = dlopen(marked.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(loaded, nullptr) << dlerror();
    dlclose(loaded);
    unsetenv(kMarkVariable);
    ASSERT_TRUE(fs::exists(mark));
    fs::remove(mark);

    // A folder of copies of the real libraries, and a current folder holding the stand-in.
    const std::string copies = temp.File("copies");
    const std::string current = temp.File("current");
    fs::create_directory(copies);
    fs::create_directory(current);
    for (const auto& entry : fs::directory_iterator(zv::os::ProgramLibraryDir())) {
        if (entry.path().extension() == ".so") fs::copy_file(entry.path(), copies / entry.path().filename());
    }
    fs::copy_file(marked, fs::path(current) / "libzvcom.so");
    const std::vector<std::string> environment = {
        "LD_LIBRARY_PATH=" + std::string(ZV_MARKED_LIBRARY_DIR) + ":" + copies + ":",
        std::string(kMarkVariable) + "=" + mark};

    const std::string bin = zv::os::ProgramDir();
    EXPECT_EQ(RunProgram(bin + "/test_reader_module", {"--gtest_filter=ReaderPorts.*"}, current, environment),
              0);
    EXPECT_EQ(RunProgram(bin + "/test_base_port_libraries", {}, current, environment), 0);
    EXPECT_FALSE(fs::exists(mark)) << TempDir::Read(mark);
}

}  // namespace
