// scripts/deps in a copy of its own, beside another install that holds
// apt's locks: apt-get and dpkg-query stood in for by small scripts that
// note each call. The script waits for the other install to let go of the
// lists' lock and hands apt-get a wait for dpkg's, rather than stop.
#include "support/run_program.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Nothing is installed until the stand-in install has run.
const char kDepsFakeDpkgQuery[] = R"SH(#!/usr/bin/env bash
[ -e "$DEPS_WORK/installed" ] && printf 'install ok installed'
exit 0
)SH";
// The lists' lock is held by another apt-get for the first $DEPS_HELD
// updates, as apt 2.6 says it; every call is noted with its arguments.
const char kDepsFakeAptGet[] = R"SH(#!/usr/bin/env bash
echo "apt-get $*" >> "$DEPS_WORK/calls.txt"
case " $* " in
*" update "*)
  if [ -n "$DEPS_BROKEN" ]; then
    echo "E: The repository 'http://deb.debian.org/debian bookworm Release' does not have a Release file." >&2
    exit 100
  fi
  tries=$(grep -c " update " "$DEPS_WORK/calls.txt")
  if [ "$tries" -le "$DEPS_HELD" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 2950 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
  fi ;;
*" install "*) : > "$DEPS_WORK/installed" ;;
esac
)SH";
const char kDepsFakeSudo[] = "#!/usr/bin/env bash\nexec \"$@\"\n";

TEST(DepsScript, WaitsForAnotherInstallInsteadOfStopping)
{
    TempDir dir;
    fs::create_directories(dir / "clone" / "scripts");
    fs::copy_file(fs::path(VRAX_SOURCE_DIR) / "scripts" / "deps", dir / "clone" / "scripts" / "deps");
    dir.write("clone/scripts/packages.txt", "cmake   # a comment\nqstat\n");
    dir.write("fakes/dpkg-query", kDepsFakeDpkgQuery);
    dir.write("fakes/apt-get", kDepsFakeAptGet);
    dir.write("fakes/sudo", kDepsFakeSudo);
    for (const char* name : {"dpkg-query", "apt-get", "sudo"})
        fs::permissions(dir / "fakes" / name, fs::perms::owner_all, fs::perm_options::add);
    ScopedEnv path("PATH", (dir.str() + "/fakes:" + getenv("PATH")).c_str());
    ScopedEnv work("DEPS_WORK", dir.str().c_str());
    ScopedEnv held("DEPS_HELD", "2");
    ScopedEnv broken("DEPS_BROKEN", "");

    ASSERT_EQ(runProgram({"bash", (dir / "clone" / "scripts" / "deps").string()}), 0)
        << "an install that holds the lock for a while is waited for";
    std::ifstream in(dir / "calls.txt");
    std::stringstream calls;
    calls << in.rdbuf();
    const std::string update = "apt-get -o DPkg::Lock::Timeout=1800 update -qq\n";
    EXPECT_EQ(calls.str(), update + update + update +
                               "apt-get -o DPkg::Lock::Timeout=1800 install -y -qq --no-install-recommends cmake qstat\n");

    // Once everything is in, no apt-get at all.
    fs::remove(dir / "calls.txt");
    ASSERT_EQ(runProgram({"bash", (dir / "clone" / "scripts" / "deps").string()}), 0);
    EXPECT_FALSE(fs::exists(dir / "calls.txt"));

    // Any other failure stops the script at once: only a lock is waited for.
    fs::remove(dir / "installed");
    ScopedEnv brokenNow("DEPS_BROKEN", "1");
    EXPECT_NE(runProgram({"bash", (dir / "clone" / "scripts" / "deps").string()}), 0);
    std::ifstream again(dir / "calls.txt");
    std::stringstream tried;
    tried << again.rdbuf();
    EXPECT_EQ(tried.str(), update);
}

} // namespace
