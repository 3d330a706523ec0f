#pragma once

// FORMAT CONSTANTS — NEVER CHANGE THEM.
//
// Every password in every confNotificacao.ini ever written was scrambled with exactly these
// characters in exactly this order. Changing, reordering or re-encoding a single character makes
// every stored password on every installation read back wrong.
//
// Two pairs of alphabets: within a pair, the character at position n of one side stands for the
// character at position n of the other, and the reverse. No character occurs in two alphabets and
// every code lies between 32 and 255 (Latin-1), so each character fits one hexadecimal pair.
// The source file is UTF-8; the test of the stored form pins lengths, codes and disjointness.
namespace PasswordAlphabets {

// First pair: the 26 upper-case letters, the blank and twelve punctuation marks (39 characters).
inline constexpr char16_t kPlain1[] = u"XVRL&-UC_%OK:B.ZWTYMH+*NP#I FJS$EQ@GDA!";
inline constexpr char16_t kScrambled1[] = u"²¾ý¸éÛùèÐ¯ÿì£êÏ÷¢°æÊõ®çÇÔ¶Ã¡ß¬·Õ³ãúÚóàÖ";

// Second pair: the 26 lower-case letters and the ten digits (36 characters).
inline constexpr char16_t kPlain2[] = u"sxe7ngl6bd05fqt3zayomk824hjpcir9w1uv";
inline constexpr char16_t kScrambled2[] = u"Øü´ûÁÅîôÙ¨ÀÍË¤»±¦ºÑñÄ§ÎÜ¿ðëöäµÆâïÝ¹¥";

// Frame around the password before scrambling: prefix, two digits of seconds, the password, four
// digits of hour and minute, suffix. Made of plain-side characters so they survive the
// substitution; readers only rely on their lengths (3 and 2).
inline constexpr char16_t kPrefix[] = u"V7#";
inline constexpr char16_t kSuffix[] = u".Z";

} // namespace PasswordAlphabets
