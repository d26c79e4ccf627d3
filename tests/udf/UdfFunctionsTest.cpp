// Calls the built external function library directly, as the engine does: dlopen, dlsym, free the results.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <iterator>
#include <locale.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using UdfFunction = char* (*)(const char*);

struct UdfLibrary {
    void* handle = nullptr;
    UdfFunction convertAscii = nullptr;
    UdfFunction decodeDate = nullptr;
    std::string error;
};

const UdfLibrary& library()
{
    // The lambda runs once per process because a function-local static is initialized exactly
    // once, even when several threads call library() together. Every test shares the handle, which
    // is never closed. A failure is recorded in error rather than thrown, so SetUp can report it
    // through each test.
    static const UdfLibrary loaded = [] {
        UdfLibrary lib;
        // The variable is checked before the compile-time path is chosen, so it must be set even
        // when KAD_UDF_LIBRARY is defined.
        const char* binDir = std::getenv("KADRELIO_BIN_DIR");
        if (binDir == nullptr) {
            lib.error = "KADRELIO_BIN_DIR is not set";
            return lib;
        }
#ifdef KAD_UDF_LIBRARY
        const std::string path = KAD_UDF_LIBRARY;
#else
        const std::string path = std::string(binDir) + "/firebird/UDF/udf_kadrex21.so";
#endif
        // RTLD_NOW resolves all undefined symbols while loading, so a library with unmet
        // dependencies fails here with a dlerror message rather than later inside a test.
        lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (lib.handle == nullptr) {
            lib.error = dlerror();
            return lib;
        }
        // dlsym leaves a pointer null when the export is missing, and SetUp asserts on each of
        // them before any test calls through it.
        lib.convertAscii = reinterpret_cast<UdfFunction>(dlsym(lib.handle, "_ConvertAscii"));
        lib.decodeDate = reinterpret_cast<UdfFunction>(dlsym(lib.handle, "_DecodeDate"));
        return lib;
    }();
    return loaded;
}

// Calls a function and takes ownership of its result; nullopt when it returned NULL.
std::optional<std::string> call(UdfFunction function, const char* argument)
{
    // A NULL argument is passed through unchanged, which is how the nullptr cases reach the
    // library.
    char* result = function(argument);
    if (result == nullptr)
        return std::nullopt;
    // The result is copied before it is released with std::free, so the library must allocate its
    // results with a malloc-compatible allocator.
    std::string text(result);
    std::free(result);
    return text;
}

std::string convertAscii(const char* text)
{
    // A NULL result becomes "<null>", which matches no expected value, so it shows up as an
    // ordinary mismatch in the failure message.
    return call(library().convertAscii, text).value_or("<null>");
}

std::string decodeDate(const char* text)
{
    return call(library().decodeDate, text).value_or("<null>");
}

bool localeInstalled(const char* name)
{
    // newlocale returns 0 when the named locale cannot be loaded. Tests use this to skip locales
    // that are not installed instead of failing on them.
    locale_t loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return false;
    freelocale(loc);
    return true;
}

// Sets LC_ALL for the test and restores the locale variables afterwards.
class LocaleEnvironment {
public:
    // A variable that is unset is stored as nullopt, so the destructor can unset it again rather
    // than set it to an empty string.
    LocaleEnvironment()
    {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Each fixture owns one instance, so any setenv or clear done in a test is undone when the
    // test ends, whether it passes, fails or skips.
    ~LocaleEnvironment()
    {
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    // Tests call this first so that no inherited locale variable outranks the one they set.
    static void clear()
    {
        for (const char* name : kNames)
            unsetenv(name);
    }

private:
    // saved_ is filled in the same order, so the destructor can pair each saved value with
    // kNames[i].
    static constexpr const char* kNames[] = {"LC_ALL", "LC_TIME", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

class UdfFunctionsTest : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test body from running, so no test dereferences a null function
    // pointer.
    void SetUp() override
    {
        const UdfLibrary& lib = library();
        ASSERT_NE(lib.handle, nullptr) << lib.error;
        ASSERT_NE(lib.convertAscii, nullptr) << "_ConvertAscii not exported";
        ASSERT_NE(lib.decodeDate, nullptr) << "_DecodeDate not exported";
    }
    LocaleEnvironment environment_;
};

std::string currentYear()
{
    // This is the local calendar year from localtime_r, so it should match the year the library
    // itself takes for a date given without one.
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return std::to_string(parts.tm_year + 1900);
}

// A date decoded with the year the call ran in: a call that ran across New Year is made again.
struct DecodedInYear {
    std::string decoded, year;
};
DecodedInYear decodeDateInYear(const char* text)
{
    // The year is read before and after the call. If the two reads differ, the call may have used
    // either year, so the loop tries again until both agree.
    for (;;) {
        const std::string before = currentYear();
        std::string decoded = decodeDate(text);
        if (currentYear() == before)
            return {decoded, before};
    }
}

// Maps the bytes of the accent-fold and wildcard table; every other byte must pass unchanged.
TEST_F(UdfFunctionsTest, ConvertAsciiMapsEveryByteByTheTable)
{
    struct Fold {
        const char* from;
        char to;
    };
    const Fold folds[] = {
        {"*", '%'},
        {"?", '_'},
        {"\x8C", '\x9C'},
        {"\x9F", 'Y'},
        {"\xA1", 'i'},
        {"\xB5", 'u'},
        {"\xDF", 's'},
        {"\xC0\xC1\xC2\xC3\xC4\xC5", 'A'},
        {"\xC7", 'C'},
        {"\xC8\xC9\xCA\xCB", 'E'},
        {"\xCC\xCD\xCE\xCF", 'I'},
        {"\xD0", 'O'},
        {"\xD1", 'N'},
        {"\xD2\xD3\xD4\xD5\xD6", 'O'},
        {"\xD8", 'O'},
        {"\xD9\xDA\xDB\xDC", 'U'},
        {"\xDD", 'Y'},
        {"\xDE", 'B'},
        {"\xE0\xE1\xE2\xE3\xE4\xE5", 'a'},
        {"\xE7", 'c'},
        {"\xE8\xE9\xEA\xEB", 'e'},
        {"\xEC\xED\xEE\xEF", 'i'},
        {"\xF0", 'o'},
        {"\xF1", 'n'},
        {"\xF2\xF3\xF4\xF5\xF6", 'o'},
        {"\xF8", 'o'},
        {"\xF9\xFA\xFB\xFC", 'u'},
        {"\xFD", 'y'},
        {"\xFE", 'b'},
        {"\xFF", 'y'},
    };
    // This is the identity table to start with: each byte maps to itself until the folds overwrite
    // it.
    std::string expected(256, '\0');
    for (int c = 0; c < 256; ++c)
        expected[c] = static_cast<char>(c);
    // Each byte of every from string is counted, so the assert below catches a table entry whose
    // byte was dropped or added.
    int mapped = 0;
    for (const Fold& fold : folds) {
        for (const char* p = fold.from; *p != '\0'; ++p, ++mapped)
            expected[static_cast<unsigned char>(*p)] = fold.to;
    }
    ASSERT_EQ(mapped, 66);

    // All 255 non-NUL bytes in one call, which is also the longest argument.
    std::string all;
    // The bytes start at 1 because a NUL would end the C string, which leaves 255 bytes in
    // ascending order, so result[c - 1] corresponds to byte c.
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    const std::string result = convertAscii(all.c_str());
    ASSERT_EQ(result.size(), 255u);
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(static_cast<unsigned char>(result[c - 1]), static_cast<unsigned char>(expected[c]))
            << "byte 0x" << std::hex << c;

    // Spot checks: accented capitals keep their case; the ae ligatures, the small oe ligature, the multiplication and
    // division signs, %, _ and ASCII letters stay; the capital oe ligature becomes the small one, never an o.
    EXPECT_EQ(convertAscii("\xC0\xC9\xD1\xDD\xC6\xE6\xD7\xF7%_aZ"), "AENY\xC6\xE6\xD7\xF7%_aZ");
    EXPECT_EQ(convertAscii("C\x9Cur \x8Cuvre"), "C\x9Cur \x9Cuvre");
}

TEST_F(UdfFunctionsTest, ConvertAsciiTexts)
{
    struct Case {
        const char* input;
        const char* expected;
    };
    // A nullptr input yields an empty string, and it is not NULL, since "<null>" would fail the
    // match.
    const Case cases[] = {
        {"\xC9t\xE9 \xE0 l'Op\xE9ra?", "Ete a l'Opera_"}, {"*no\xEBl*", "%noel%"}, {"", ""}, {nullptr, ""},
        {"m\xFC\xDFig \xE6 ?? *", "musig \xE6 __ %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input ? c.input : "(null)");
        EXPECT_EQ(convertAscii(c.input), c.expected);
    }
}

// Reads are bounded by the argument's maximum length even without a terminating NUL: the argument ends right
// before an inaccessible page.
TEST_F(UdfFunctionsTest, ReadsStopAtTheMaximumLength)
{
    // The second page is made inaccessible, so a read of even one byte past the argument faults
    // and crashes the test process instead of just failing the test.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    char* guard = static_cast<char*>(area) + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);

    // The 255 bytes end exactly at the guard with no NUL after them. The result can only succeed
    // if the function stops after 255 bytes.
    char* text = guard - 255;
    std::memset(text, '\xE9', 255);
    EXPECT_EQ(convertAscii(text), std::string(255, 'e'));

    // Here 256 bytes are used with no NUL, so decodeDate must stop within 256 bytes. The digits do
    // not form a valid date, so the fallback value is expected.
    char* date = guard - 256;
    std::memset(date, '1', 256);
    EXPECT_EQ(decodeDate(date), "1582-10-15");

    // Longer text is cut at the maximum length.
    const std::string longText(400, '?');
    // 400 wildcards go in and only 255 underscores come out, which shows the result is cut rather
    // than the read stopping at the terminator.
    EXPECT_EQ(convertAscii(longText.c_str()), std::string(255, '_'));

    munmap(area, 2 * page);
}

struct DateCase {
    const char* input;
    const char* expected; // nullptr: the current year, followed by currentSuffix
    const char* currentSuffix = nullptr;
};

struct LocaleDates {
    const char* locale; // nullptr: no locale variable set at all
    std::vector<DateCase> cases;
};

// GoogleTest calls this to print the parameter in messages, showing the locale name instead of the
// struct's raw bytes.
void PrintTo(const LocaleDates& dates, std::ostream* out)
{
    *out << (dates.locale ? dates.locale : "(unset)");
}

class DecodeDateTest : public UdfFunctionsTest, public ::testing::WithParamInterface<LocaleDates> {};

TEST_P(DecodeDateTest, DecodesUnderLocale)
{
    const LocaleDates& dates = GetParam();
    // The variables are cleared first, so a nullptr locale really runs with none of LC_ALL,
    // LC_TIME or LANG set.
    LocaleEnvironment::clear();
    if (dates.locale != nullptr) {
        if (!localeInstalled(dates.locale))
            GTEST_SKIP() << dates.locale << " is not installed";
        setenv("LC_ALL", dates.locale, 1);
    }
    for (const DateCase& c : dates.cases) {
        SCOPED_TRACE(c.input ? c.input : "(null)");
        const DecodedInYear got = decodeDateInYear(c.input);
        // For a case with a null expected value, the expected text is built from the year
        // decodeDateInYear observed, for example that year followed by "-05-12" for the input
        // "12/05".
        EXPECT_EQ(got.decoded, c.expected ? c.expected : got.year + c.currentSuffix);
    }
}

// The two-digit years show the pivot: 49 gives 2049 and 50 gives 1950. A four-digit year such as
// 0075 is kept as written. Rejected input of any kind yields the single fallback value
// "1582-10-15".
const std::vector<DateCase> kDayMonthYearSlash = {
    {"1954", "1954-01-01"},
    {"12-05-1920", "1920-05-12"},
    {"12 05 1920", "1920-05-12"},
    {"12/05/1920", "1920-05-12"},
    {"12:05:1920", "1920-05-12"},
    {"12\\05\\1920", "1920-05-12"},
    {"12-05/1920", "1920-05-12"}, // "-" is found first and becomes "/"
    {"1-2-1920", "1920-02-01"},
    {" 12/05/1920", "1582-10-15"}, // the blank is the first separator found and becomes "/"
    {"12/05/1920/", "1920-05-12"},
    {"12/05/20", "2020-05-12"},
    {"12/05/49", "2049-05-12"},
    {"12/05/50", "1950-05-12"},
    {"12/05/0075", "0075-05-12"},
    {"29/02/2000", "2000-02-29"},
    {"31/12/9999", "9999-12-31"},
    {"12/05", nullptr, "-05-12"},
    {"vers 1900", "1582-10-15"},
    {"12.05.1920", "1582-10-15"},
    {"", "1582-10-15"},
    {nullptr, "1582-10-15"},
    {"29/02/1900", "1582-10-15"},
    {"31/04/1920", "1582-10-15"},
    {"05/13/1920", "1582-10-15"},
    {"00/05/1920", "1582-10-15"},
    {"12/05/0000", "1582-10-15"},
    {"12/05/19200", "1582-10-15"},
    {"12 05-1920", "1582-10-15"}, // only the blank is replaced
    {"12/05/1920/1", "1582-10-15"},
    {"12/05/", "1582-10-15"},
    {"12", "1582-10-15"},
    {"195", "1582-10-15"},
    {"19540", "1582-10-15"},
    {"abcd", "1582-10-15"},
    {"mai 1954", "1582-10-15"},
};

// Under this locale the month comes first, so 12/05 is December 5, and a first field of 13 is
// rejected.
const std::vector<DateCase> kAmerican = {
    {"1954", "1954-01-01"},       {"05/12/1920", "1920-05-12"}, {"12/05/1920", "1920-12-05"},
    {"05-12-1920", "1920-05-12"}, {"02/29/2000", "2000-02-29"}, {"05/12", nullptr, "-05-12"},
    {"13/05/1920", "1582-10-15"}, {"12.05.1920", "1582-10-15"},
};

// Under this locale "." is accepted as a separator alongside "-" and "/", while "," is not.
const std::vector<DateCase> kGerman = {
    {"1954", "1954-01-01"},       {"12.05.1920", "1920-05-12"}, {"12-05-1920", "1920-05-12"},
    {"12/05/1920", "1920-05-12"}, {"12,05,1920", "1582-10-15"},
};

std::string localeTestName(const ::testing::TestParamInfo<LocaleDates>& info)
{
    // Test names may contain only letters, digits and underscores, so "fr_FR.UTF-8" becomes
    // "fr_FR_UTF_8", and a null locale becomes "unset".
    std::string name = info.param.locale ? info.param.locale : "unset";
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Locales, DecodeDateTest,
                         ::testing::Values(LocaleDates{"fr_FR.UTF-8", kDayMonthYearSlash},
                                           LocaleDates{"C", kDayMonthYearSlash},
                                           LocaleDates{"POSIX", kDayMonthYearSlash},
                                           LocaleDates{nullptr, kDayMonthYearSlash},
                                           LocaleDates{"en_US.UTF-8", kAmerican}, LocaleDates{"de_DE.UTF-8", kGerman}),
                         localeTestName);

// LC_ALL comes before LC_TIME, which comes before LANG; an unknown locale gives day, month, year with "/".
TEST_F(UdfFunctionsTest, DecodeDateFollowsTheLocaleVariables)
{
    // These first checks come before the skip below, so the unknown-locale behaviour is tested
    // even where en_US.UTF-8 is missing.
    LocaleEnvironment::clear();
    setenv("LC_ALL", "xx_YY.UTF-8", 1);
    EXPECT_EQ(decodeDate("05/12/1920"), "1920-12-05");
    EXPECT_EQ(decodeDate("12-05-1920"), "1920-05-12");

    if (!localeInstalled("en_US.UTF-8"))
        GTEST_SKIP() << "en_US.UTF-8 is not installed";
    LocaleEnvironment::clear();
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(decodeDate("05/12/1920"), "1920-05-12");
    // LC_TIME now outranks LANG, which switches the order back to day-first. The LC_ALL set next
    // outranks both.
    setenv("LC_TIME", "C", 1);
    EXPECT_EQ(decodeDate("05/12/1920"), "1920-12-05");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(decodeDate("05/12/1920"), "1920-05-12");
}

TEST_F(UdfFunctionsTest, ConcurrentCallsGiveCorrectResults)
{
    // Day, month, year with "/" under both locales.
    LocaleEnvironment::clear();
    // Either locale gives day-first with "/", so the same expected values hold whichever one is
    // installed.
    setenv("LC_ALL", localeInstalled("fr_FR.UTF-8") ? "fr_FR.UTF-8" : "C", 1);

    struct Call {
        UdfFunction function;
        const char* input;
        const char* expected;
    };
    const UdfLibrary& lib = library();
    const Call calls[] = {
        {lib.convertAscii, "\xC9t\xE9 \xE0 l'Op\xE9ra?", "Ete a l'Opera_"},
        {lib.decodeDate, "12-05-1920", "1920-05-12"},
        {lib.convertAscii, "*no\xEBl*", "%noel%"},
        {lib.decodeDate, "1954", "1954-01-01"},
        {lib.decodeDate, "vers 1900", "1582-10-15"},
        {lib.decodeDate, "29 02 2000", "2000-02-29"},
    };
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Offsetting by t makes threads start on different entries, so different functions
                // and inputs run at the same moment across the 8 threads.
                const Call& c = calls[(i + t) % std::size(calls)];
                // This uses call directly, so a NULL result (nullopt) also counts as a failure.
                // The atomic counter allows every thread to increment it without a data race.
                if (call(c.function, c.input) != std::optional<std::string>(c.expected))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
