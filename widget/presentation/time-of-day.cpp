#include "widget/presentation/time-of-day.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>
#include <memory>

#include <date/date.h>

namespace {

// ICU's formatters are costly to make and not safe to share across threads: one per locale and
// thread, made on first use and kept.
icu::DateFormat* formatterFor(std::string_view localeId) {
    thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>, std::less<>> formatters;
    if (auto found = formatters.find(localeId); found != formatters.end()) return found->second.get();
    std::string id{localeId};
    std::unique_ptr<icu::DateFormat> format{
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale::createFromName(id.c_str()))};
    if (format) format->adoptTimeZone(icu::TimeZone::createTimeZone("Etc/UTC"));
    return formatters.emplace(std::move(id), std::move(format)).first->second.get();
}

}  // namespace

std::string shortTimeOfDay(Instant at, const Calendar& calendar, std::string_view localeId) {
    if (!isUsableInstant(at)) return {};  // an unknown time has no time of day
    auto local = localDateTime(at, calendar);
    // The local wall-clock fields as if they were UTC; the formatter is set to UTC, so it prints
    // exactly these fields.
    auto day = date::sys_days{date::year{local.year} / unsigned(local.month) / unsigned(local.day)};
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count() +
                   local.hour * 3600 + local.minute * 60 + local.second;
    auto* format = formatterFor(localeId);
    if (!format) {
        char fallback[8];
        std::snprintf(fallback, sizeof fallback, "%02d:%02d", local.hour % 100, local.minute % 100);
        return fallback;
    }
    icu::UnicodeString out;
    format->format(UDate(double(seconds) * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}
