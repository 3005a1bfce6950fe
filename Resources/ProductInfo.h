// The product's identity as the version blocks state it and the pack checks compare it.
#pragma once

// The maker's name that every version block and every accepted pack carries as CompanyName.
#define TOMELO_COMPANY_NAME "Tomelo Software"
#define TOMELO_PRODUCT_NAME "Tomelo"
#define TOMELO_SKU "Tomelo-2.0FR"

#define TOMELO_VERSION_MAJOR 2
#define TOMELO_VERSION_MINOR 0
#define TOMELO_VERSION_BUILD 1
#define TOMELO_VERSION_REVISION 0
// Read back with "%d,%d,%d,%d", so the numbers are separated by commas.
#define TOMELO_VERSION_TEXT "2, 0, 1, 0"

// The oldest look, language and sound packs this program accepts.
#define TOMELO_MINIMAL_PACK_VERSION "2.0"

// The host of the maker's Web site, written without a scheme.
#define TOMELO_WEB_HOST "www.tomelo.example"
// The partner code under which the maker distributes the program itself.
#define TOMELO_MAKER_PARTNER "Tomelo"
// The version the program's pages show.
#define TOMELO_VERSION_DOTTED "2.0.1.0"
#define TOMELO_VERSION_SHORT "2.0"

// The author's address of a new library's system books when no pack gives one: the maker's information mailbox.
#define TOMELO_INFO_MAILBOX "info@tomelo.example"

// The maker's home page: where a partner's branding sends a reader by default.
#define TOMELO_HOME_PAGE "http://" TOMELO_WEB_HOST "/"
// The scheme and host of the maker's click-tracking server.
#define TOMELO_CLICK_SCHEME "http"
#define TOMELO_CLICK_HOST TOMELO_WEB_HOST
