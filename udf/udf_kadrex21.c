/* External functions loaded by the Firebird engine: CVRASCII (_ConvertAscii) and DECODEDATE (_DecodeDate).
   Each call works on its own argument, working copy and result only: no global state. */
#define _POSIX_C_SOURCE 200809L

#include <langinfo.h>
#include <locale.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <ib_util.h>

#include "common/text/FoldTable.h"

#if defined(_WIN32)
#define KAD_EXPORT __declspec(dllexport)
#else
#define KAD_EXPORT __attribute__((visibility("default")))
#endif

KAD_EXPORT char* _ConvertAscii(const char* text);
KAD_EXPORT char* _DecodeDate(const char* text);

enum { CONVERT_MAX = 255, DECODE_MAX = 256 };

/* Length of text up to its NUL, never reading more than max bytes; NULL counts as empty. */
static size_t bounded_length(const char* text, size_t max)
{
    size_t n = 0;
    if (text == NULL)
        return 0;
    while (n < max && text[n] != '\0')
        ++n;
    return n;
}

KAD_EXPORT char* _ConvertAscii(const char* text)
{
    size_t n = bounded_length(text, CONVERT_MAX);
    char* result = (char*)ib_util_malloc((long)(n + 1));
    size_t i;
    if (result == NULL)
        return NULL;
    for (i = 0; i < n; ++i)
        result[i] = (char)kad_fold_letter(kad_fold_wildcard((unsigned char)text[i]));
    result[n] = '\0';
    return result;
}

/* Short-date layout of a locale: the order of the fields ('d', 'm', 'y') and the date separator. */
typedef struct {
    char order[3];
    char separator;
} DateLayout;

static void default_layout(DateLayout* layout)
{
    memcpy(layout->order, "dmy", 3);
    layout->separator = '/';
}

/* Reads the layout from a D_FMT string; 0 when it is not a numeric day, month and year date. */
static int layout_from_format(const char* format, DateLayout* layout)
{
    const char* p = format;
    int count = 0;
    int blank_between = 0;
    char separator = '\0';

    while (*p != '\0' && count < 3) {
        char field;
        if (*p != '%') {
            /* The separator is the first non-blank byte between the first two fields. */
            if (count == 1 && separator == '\0') {
                if (*p == ' ')
                    blank_between = 1;
                else
                    separator = *p;
            }
            ++p;
            continue;
        }
        ++p;
        while (*p != '\0' && strchr("EO_-0^#", *p) != NULL)
            ++p;
        switch (*p) {
        case 'd':
        case 'e':
            field = 'd';
            break;
        case 'm':
            field = 'm';
            break;
        case 'y':
        case 'Y':
            field = 'y';
            break;
        case 'D':
        case 'F':
            if (count != 0)
                return 0;
            memcpy(layout->order, *p == 'D' ? "mdy" : "ymd", 3);
            layout->separator = *p == 'D' ? '/' : '-';
            return 1;
        default:
            return 0;
        }
        ++p;
        if (memchr(layout->order, field, (size_t)count) != NULL)
            return 0;
        layout->order[count++] = field;
    }
    if (count != 3)
        return 0;
    if (separator == '\0' && blank_between)
        separator = ' ';
    if (separator < ' ' || separator > '~' || (separator >= '0' && separator <= '9'))
        return 0;
    layout->separator = separator;
    return 1;
}

static int is_c_locale_name(const char* name)
{
    return strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0 || strncmp(name, "C.", 2) == 0;
}

/* The short-date layout of the process's LC_TIME as the environment gives it, looked up afresh. */
static void environment_layout(DateLayout* layout)
{
    const char* name = getenv("LC_ALL");
    locale_t locale;
    DateLayout found;

    default_layout(layout);
    if (name == NULL || *name == '\0')
        name = getenv("LC_TIME");
    if (name == NULL || *name == '\0')
        name = getenv("LANG");
    if (name == NULL || *name == '\0' || is_c_locale_name(name))
        return;
    locale = newlocale(LC_TIME_MASK, "", (locale_t)0);
    if (locale == (locale_t)0)
        return;
    if (layout_from_format(nl_langinfo_l(D_FMT, locale), &found))
        *layout = found;
    freelocale(locale);
}

/* Replaces every occurrence of the first of " ", "-", "/", ":", "\" found in text by the separator. */
static void replace_first_separator(char* text, char separator)
{
    const char* candidate;
    char* p;
    for (candidate = " -/:\\"; *candidate != '\0'; ++candidate) {
        if (strchr(text, *candidate) == NULL)
            continue;
        for (p = text; *p != '\0'; ++p)
            if (*p == *candidate)
                *p = separator;
        return;
    }
}

static void skip_blanks(const char** p)
{
    while (**p == ' ')
        ++*p;
}

/* A number after optional blanks; digits are read while the value stays below 1000 (at most 9999). */
static int scan_number(const char** p, int* value, int* digits)
{
    const char* s;
    int n = 0;
    skip_blanks(p);
    s = *p;
    while (*s >= '0' && *s <= '9' && n < 1000) {
        n = n * 10 + (*s - '0');
        ++s;
    }
    if (s == *p)
        return 0;
    *value = n;
    *digits = (int)(s - *p);
    *p = s;
    return 1;
}

static int scan_separator(const char** p, char separator)
{
    if (**p != separator)
        skip_blanks(p);
    if (**p != separator)
        return 0;
    ++*p;
    return 1;
}

static int is_leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

static int days_in_month(int year, int month)
{
    static const unsigned char days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

static int current_year(int* year)
{
    time_t now = time(NULL);
    struct tm parts;
    if (localtime_r(&now, &parts) == NULL)
        return 0;
    *year = parts.tm_year + 1900;
    return 1;
}

/* Parses a short date in the layout's order: two or three numbers joined by the separator, an optional trailing
   separator and blanks. Two numbers are day and month of the current year; a year of one or two digits falls in
   1950..2049. */
static int parse_short_date(const char* text, const DateLayout* layout, int* year, int* month, int* day)
{
    const char* p = text;
    int values[3];
    int digits[3];
    int count = 2;
    int year_digits = 4;
    int next = 0;
    int i;

    *year = *month = *day = 0;
    if (!scan_number(&p, &values[0], &digits[0]) || !scan_separator(&p, layout->separator) ||
        !scan_number(&p, &values[1], &digits[1]))
        return 0;
    if (scan_separator(&p, layout->separator)) {
        if (!scan_number(&p, &values[2], &digits[2]))
            return 0;
        count = 3;
    }
    scan_separator(&p, layout->separator);
    skip_blanks(&p);
    if (*p != '\0')
        return 0;

    for (i = 0; i < 3; ++i) {
        char field = layout->order[i];
        if (count == 2 && field == 'y')
            continue;
        if (field == 'y') {
            *year = values[next];
            year_digits = digits[next];
        } else if (field == 'm') {
            *month = values[next];
        } else {
            *day = values[next];
        }
        ++next;
    }
    if (count == 2 && !current_year(year))
        return 0;
    if (year_digits <= 2)
        *year += *year < 50 ? 2000 : 1900;

    return *year >= 1 && *year <= 9999 && *month >= 1 && *month <= 12 && *day >= 1 &&
           *day <= days_in_month(*year, *month);
}

static void write_digits(char* out, int value, int width)
{
    while (width-- > 0) {
        out[width] = (char)('0' + value % 10);
        value /= 10;
    }
}

KAD_EXPORT char* _DecodeDate(const char* text)
{
    char work[6 + DECODE_MAX + 1];
    size_t n = bounded_length(text, DECODE_MAX);
    size_t offset = 0;
    DateLayout layout;
    int year;
    int month;
    int day;
    char* result;

    if (n == 4) {
        memcpy(work, "01/01/", 6);
        offset = 6;
    }
    if (n > 0)
        memcpy(work + offset, text, n);
    work[offset + n] = '\0';

    environment_layout(&layout);
    replace_first_separator(work, layout.separator);
    if (!parse_short_date(work, &layout, &year, &month, &day)) {
        year = 1582;
        month = 10;
        day = 15;
    }

    result = (char*)ib_util_malloc(11);
    if (result == NULL)
        return NULL;
    write_digits(result, year, 4);
    result[4] = '-';
    write_digits(result + 5, month, 2);
    result[7] = '-';
    write_digits(result + 8, day, 2);
    result[10] = '\0';
    return result;
}
