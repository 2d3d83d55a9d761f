// A libcurl client for the content library tests: one request, the reply's raw bytes (header lines
// as sent, then the body) and how the transfer ended.
#pragma once

#include <curl/curl.h>
#include <string>

struct ClReply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string headers;  // every header line as sent, CR LF included, and the empty line
    std::string body;
    std::string Raw() const { return headers + body; }
};

// GET url, or POST body when postBody is given.
inline ClReply ClFetch(const std::string& url, const std::string* postBody = nullptr)
{
    ClReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    auto append = [](char* data, size_t size, size_t n, void* target) -> size_t {
        static_cast<std::string*>(target)->append(data, size * n);
        return size * n;
    };
    using Callback = size_t (*)(char*, size_t, size_t, void*);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, static_cast<Callback>(append));
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, static_cast<Callback>(append));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    }
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    return reply;
}
