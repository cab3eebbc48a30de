#include "service/HttpThreadPool.h"

#include <exception>
#include <utility>  // before the library's pool header: its Boost headers use std::exchange

#include <openssl/ssl.h>
#include <pplx/threadpool.h>

bool SizeHttpThreadPool()
{
    // OpenSSL is set up before the pool's threads: its clean-up at exit then runs after they,
    // which use it, have ended.
    OPENSSL_init_ssl(0, nullptr);
    try {
        crossplat::threadpool::initialize_with_threads(kHttpThreads);
        return true;
    } catch (const std::exception&) {
        return false;  // made already, by an earlier call or a first use of the library
    }
}
