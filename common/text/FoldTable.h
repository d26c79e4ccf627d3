/* Accent folding of Windows-1252 lower-case letters, shared by C and C++ code. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Folds a lower-case accented letter (or 0xA1, 0xB5, 0xDF) to a plain ASCII letter; other bytes stay as they are. */
static inline unsigned char kad_fold_letter(unsigned char c)
{
    /* Folded forms of 0xE0..0xFF; 0xE6 (ae ligature) and 0xF7 (division sign) map to themselves. */
    static const char high[33] = "aaaaaa\xE6"
                                 "ceeeeiiii"
                                 "onooooo\xF7"
                                 "ouuuuyby";
    if (c >= 0xE0)
        return (unsigned char)high[c - 0xE0];
    switch (c) {
    case 0xA1: /* inverted exclamation mark */
        return 'i';
    case 0xB5: /* micro sign */
        return 'u';
    case 0xDF: /* sharp s */
        return 's';
    default:
        return c;
    }
}

/* Turns the user's wildcards into those of LIKE: '*' -> '%', '?' -> '_'; any other byte is returned as is. */
static inline unsigned char kad_fold_wildcard(unsigned char c)
{
    if (c == '*')
        return '%';
    if (c == '?')
        return '_';
    return c;
}

#ifdef __cplusplus
}
#endif
