// The user's zone in every form Linux names it, against the C library's own answer (`date`): for
// each form the widget must show the same local day and time. Forms that live in /etc/localtime
// are set up in a private mount namespace (root only), over a writable copy of /etc.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/child-process.h"
#include "testing/temp-folder.h"

namespace {

// Around the days that catch a zone out: DST changes in both hemispheres, a year's end, now.
const std::vector<std::string> instants = {
    "1774747800",  // 2026-03-29 01:30 UTC: Europe has just changed to summer time
    "1775320200",  // 2026-04-04 16:30 UTC: south-east Australia has just left summer time
    "1793514600",  // 2026-11-01 06:30 UTC: America has just left summer time
    "1798747200",  // 2026-12-31 20:00 UTC: a new year already east of Europe
    std::to_string(::time(nullptr)),
};

struct ZoneForm {
    std::string name;
    std::string tz;         // TZ's value; "-" leaves TZ unset
    std::string localtime;  // shell that shapes /etc/localtime first (in a private namespace); empty: as is
    bool saysUtc = false;   // no zone found: UTC, said once on standard error
};

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string{"'\\''"} : std::string{c};
    return out + "'";
}

// Runs the probe and `date` for every instant under one form; their two outputs, and the probe's
// standard error.
struct Answers {
    std::string widget, date, widgetErrors;
    int status = -1;
};

Answers answersFor(const ZoneForm& form, const std::filesystem::path& scratch) {
    std::string times;
    for (const auto& t : instants) times += " " + t;
    std::string run = "unset LC_ALL LC_TIME; ";
    run += form.tz == "-" ? "unset TZ; " : "export TZ=" + shellQuoted(form.tz) + "; ";
    run += shellQuoted(CALENDAR_PROBE_PATH) + times + " 2>" + shellQuoted((scratch / "probe.err").string()) +
           "; echo --; for t in" + times + "; do date -d @$t '+%F %T'; done";
    std::string script = run;
    if (!form.localtime.empty()) {
        auto s = shellQuoted((scratch / "ns").string());
        script = "set -e; mkdir " + s + "; mount -t tmpfs none " + s + "; mkdir " + s + "/u " + s + "/w; " +
                 "mount -t overlay overlay -o lowerdir=/etc,upperdir=" + s + "/u,workdir=" + s + "/w /etc; " +
                 "rm -f /etc/localtime; " + form.localtime + "; set +e; " + run;
    }
    std::vector<std::string> argv{"sh", "-c", script};
    if (!form.localtime.empty()) argv.insert(argv.begin(), {"unshare", "-m"});
    auto result = runChild(ChildCommand{.argv = argv}, std::chrono::seconds{30});
    Answers answers;
    answers.status = result.exitStatus;
    auto split = result.output.find("--\n");
    if (split == std::string::npos) return answers;
    answers.widget = result.output.substr(0, split);
    answers.date = result.output.substr(split + 3);
    answers.widgetErrors =
        runChild(ChildCommand{.argv = {"cat", (scratch / "probe.err").string()}}, std::chrono::seconds{5}).output;
    return answers;
}

bool mayMount() {
    return ::geteuid() == 0 &&
           runChild(ChildCommand{.argv = {"unshare", "-m", "true"}}, std::chrono::seconds{5}).exitStatus == 0;
}

TEST(ZoneForms, EveryFormShowsTheDayAndTimeThatDateShows) {
    auto scratchRoot = makeTemporaryFolder("quelt-zones");
    ASSERT_FALSE(scratchRoot.empty());
    auto zoneinfo = std::filesystem::path{"/usr/share/zoneinfo"};
    auto copied = scratchRoot / "my-zone";
    std::filesystem::copy_file(zoneinfo / "Asia/Kathmandu", copied);

    const std::vector<ZoneForm> forms = {
        {"name", "Europe/Berlin", ""},
        {"colon and name", ":Australia/Lord_Howe", ""},
        {"path into the zone folder", "/usr/share/zoneinfo/America/New_York", ""},
        {"colon and path", ":/usr/share/zoneinfo/Asia/Tokyo", ""},
        {"zone file elsewhere", copied.string(), ""},
        {"POSIX rule with DST", "CET-1CEST,M3.5.0,M10.5.0/3", ""},
        {"POSIX rule, southern DST", "AEST-10AEDT,M10.1.0,M4.1.0/3", ""},
        {"POSIX rule, odd offset", "<+0530>-5:30", ""},
        {"empty TZ is UTC", "", ""},
        {"unknown name", "Not/AZone", "", true},
        {"/etc/localtime links into the zone folder", "-",
         "ln -s /usr/share/zoneinfo/America/Sao_Paulo /etc/localtime"},
        {"/etc/localtime links relatively", "-", "ln -s ../usr/share/zoneinfo/Asia/Almaty /etc/localtime"},
        {"/etc/localtime is a plain copy", "-", "cp /usr/share/zoneinfo/Pacific/Chatham /etc/localtime"},
        {"/etc/localtime is missing", "-", "true", true},
    };
    bool mounts = mayMount();
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const auto& form = forms[i];
        if (!form.localtime.empty() && !mounts) {
            std::printf("skipped without a private mount namespace: %s\n", form.name.c_str());
            continue;
        }
        auto scratch = scratchRoot / std::to_string(i);
        std::filesystem::create_directories(scratch);
        auto answers = answersFor(form, scratch);
        EXPECT_EQ(answers.status, 0) << form.name;
        EXPECT_FALSE(answers.date.empty()) << form.name;
        EXPECT_EQ(answers.widget, answers.date) << form.name;
        // Said once for the whole run, however often the zone is looked up.
        const auto& said = answers.widgetErrors;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), form.saysUtc ? 1 : 0) << form.name << ": " << said;
        if (form.saysUtc) {
            EXPECT_NE(said.find("UTC"), std::string::npos) << said;
        }
    }
    std::filesystem::remove_all(scratchRoot);
}

}  // namespace
