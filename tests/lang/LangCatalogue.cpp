#include "tests/lang/LangCatalogue.h"

namespace langtest {

const std::vector<std::u16string>& CatalogueKeys() {
  static const std::vector<std::u16string> keys = {
      u"1=",   u"2=",   u"6=",   u"13=",  u"15=",  u"30=",  u"31=",  u"35=",  u"36=",  u"41=",
      u"42=",  u"44=",  u"45=",  u"46=",  u"47=",  u"48=",  u"49=",  u"50=",  u"51=",  u"53=",
      u"54=",  u"55=",  u"56=",  u"57=",  u"58=",  u"59=",  u"60=",  u"61=",  u"62=",  u"63=",
      u"64=",  u"65=",  u"66=",  u"67=",  u"68=",  u"69=",  u"70=",  u"71=",  u"72=",  u"73=",
      u"74=",  u"75=",  u"76=",  u"77=",  u"78=",  u"79=",  u"80=",  u"81=",  u"82=",  u"83=",
      u"84=",  u"90=",  u"91=",  u"92=",  u"101=", u"102=", u"103=", u"104=", u"105=", u"106=",
      u"107=", u"108=", u"110=", u"111=", u"112=", u"113=", u"114=", u"115=", u"118=", u"120=",
      u"122=", u"123=", u"124=", u"125=", u"126=", u"127=", u"128=", u"129=", u"130=", u"131=",
      u"132=", u"133=", u"134=", u"135=", u"137=", u"138=", u"139=", u"140=", u"141=", u"142=",
      u"143=", u"144=", u"145=", u"146=", u"147=", u"148=", u"149=", u"150=", u"151=", u"152=",
      u"153=", u"154=", u"155=", u"156=", u"157=", u"158=", u"159=", u"160=", u"200=", u"205=",
      u"207=", u"213=", u"221=", u"226=", u"228=", u"229=", u"230=", u"231=", u"238=", u"239=",
      u"241=", u"242=", u"244=", u"245=", u"246=", u"247=", u"248=", u"249=", u"250=", u"251=",
      u"252=", u"253=", u"254=", u"255=", u"256=", u"257=", u"258=", u"259=", u"260=", u"261=",
      u"262=", u"263=", u"264=", u"266=", u"267=", u"268=", u"269=", u"270=", u"271=", u"272=",
      u"273=", u"274=", u"275=", u"276=", u"277=", u"278=", u"279=", u"283=", u"284=", u"285=",
      u"286=", u"287=", u"288=", u"289=", u"290=", u"291=", u"292=", u"293=", u"294=", u"295=", u"296=",
      u"800=", u"801=", u"1001="};
  return keys;
}

const std::map<std::u16string, std::vector<std::string>>& ExpectedConversions() {
  static const std::map<std::u16string, std::vector<std::string>> table = {
      // Length ranges: the callers pass the lower and the upper bound.
      {u"207=", {"d", "d"}},  // passphrase change dialog: 8 and 32
      {u"221=", {"d", "d"}},  // one-time codes: 4 and 16
      {u"239=", {"d", "d"}},  // sign-in password: 8 and 32
      {u"247=", {"d", "d"}},  // account password and reset dialog: 8 and 32
      // Attempts left after a wrong password, passphrase or code ("remainingCounter").
      {u"254=", {"d"}},
      {u"256=", {"d"}},
      {u"262=", {"d"}},
      {u"263=", {"d"}},
      {u"264=", {"d"}},
      // Lockout duration ("tempLockoutDuration").
      {u"255=", {"d"}},
      // Largest number of signatures the passphrase may be cached for.
      {u"269=", {"d"}},
      // The credential's display name in the passphrase questions.
      {u"244=", {"s"}},
      {u"268=", {"s"}},
  };
  return table;
}

const std::vector<std::u16string>& KeysAllowedEmpty() {
  static const std::vector<std::u16string> keys;
  return keys;
}

}  // namespace langtest
