/* Accent folding of Windows-1252 letters, shared by C and C++ code. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Folds an accented letter to its plain ASCII letter, keeping its case (À -> A, é -> e), and 0xA1, 0xB5, 0xDF to
   i, u, s; other bytes stay as they are. The oe ligatures are a letter of their own, neither o nor "oe": the
   capital (0x8C) folds to the small one (0x9C), which no LOWER lowers, so that both have one key. */
static inline unsigned char kad_fold_letter(unsigned char c)
{
    /* Folded forms of 0xC0..0xFF; the ae ligatures (0xC6, 0xE6) and the multiplication and division signs
       (0xD7, 0xF7) map to themselves. */
    static const char high[65] = "AAAAAA\xC6"
                                 "CEEEEIIII"
                                 "ONOOOOO\xD7"
                                 "OUUUUYB"
                                 "s"
                                 "aaaaaa\xE6"
                                 "ceeeeiiii"
                                 "onooooo\xF7"
                                 "ouuuuyby";
    if (c >= 0xC0)
        return (unsigned char)high[c - 0xC0];
    switch (c) {
    case 0x8C: /* OE ligature */
        return 0x9C;
    case 0x9F: /* Y with diaeresis */
        return 'Y';
    case 0xA1: /* inverted exclamation mark */
        return 'i';
    case 0xB5: /* micro sign */
        return 'u';
    default:
        return c;
    }
}

/* The comparison key of a byte: folded as above, then ASCII capitals lowered. Every accent- and
   case-insensitive comparison, count and sort folds through this, in the server as in the programs. */
static inline unsigned char kad_fold_key(unsigned char c)
{
    const unsigned char folded = kad_fold_letter(c);
    return folded >= 'A' && folded <= 'Z' ? (unsigned char)(folded - 'A' + 'a') : folded;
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

/* The byte that LOWER(CVRASCII(...)) gives for a byte: the user's wildcards made LIKE's, then its key. */
static inline unsigned char kad_key_byte(unsigned char c)
{
    return kad_fold_key(kad_fold_wildcard(c));
}

#ifdef __cplusplus
}
#endif
