# Build-time identity of the plug-in. Everything a host or the update check sees of who we
# are comes from here.
set(VANTOREL_PRODUCT_NAME "Vantorel")
set(VANTOREL_COMPANY_NAME "PELMORA-AUDIO")
set(VANTOREL_MANUFACTURER_CODE "Manu")
set(VANTOREL_PLUGIN_CODE "Svdw")
set(VANTOREL_VERSION "1.0.3")
# AAX plug-in category: 2 is dynamics.
set(VANTOREL_AAX_CATEGORY 2)
set(VANTOREL_BUNDLE_ID "com.pelmora-audio.Vantorel")
# Stable identifier of the LV2 build; hosts store it in their sessions, so it never changes.
set(VANTOREL_LV2_URI "urn:pelmora-audio:vantorel")
# The vendor's web server: update query and home page.
set(VANTOREL_VENDOR_HOST "www.pelmora-audio.com")
# Channel configurations the plug-in offers: mono->mono and stereo->stereo.
set(VANTOREL_CHANNEL_CONFIGS "{1, 1}, {2, 2}")
