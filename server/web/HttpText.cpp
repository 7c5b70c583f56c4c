/*
 * Takes form-encoded queries and Cookie headers apart and wraps JSON text as answers. `queryValue`
 * splits the raw query first and decodes the pieces with `urlDecoded` afterwards, while
 * `cookieValue` hands back the cookie's bytes as sent.
 */
#include "server/web/HttpText.h"

#include <algorithm>

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

namespace HttpText {

std::string urlDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            // "%2B" gives 2 * 16 + 11 = 43, a plus sign that is not turned into a space, since
            // decoded output is not read again.
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string queryValue(const std::string& query, const std::string& key) {
    size_t at = 0;
    while (at < query.size()) {
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        const size_t equals = pair.find('=');
        // Decoding after the split keeps an escaped "&" or "=" inside its value; without "=" the
        // whole piece is the key. The first match wins.
        if (urlDecoded(pair.substr(0, equals)) == key)
            return equals == std::string::npos ? std::string() : urlDecoded(pair.substr(equals + 1));
        at = end + 1;
    }
    return {};
}

std::string cookieValue(const std::string& header, const std::string& name) {
    size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
        const size_t end = std::min(header.find(';', at), header.size());
        const std::string pair = header.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
        // `end` sits on the ";", which the skip at the top of the loop passes over.
        at = end;
    }
    return {};
}

WebResponse jsonAnswer(std::string body, int status, int maxAge) {
    WebResponse response;
    response.status = status;
    response.body = std::move(body);
    response.maxAge = maxAge;
    return response;
}

WebResponse jsonError(int status, const char* what) {
    // `what` is not escaped, so it must hold no quote or backslash.
    return jsonAnswer(std::string("{\"error\":\"") + what + "\"}", status);
}

}  // namespace HttpText
